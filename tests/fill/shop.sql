-- A shop: the schema the fill tests load into PostgreSQL with every constraint in force.
CREATE TYPE order_status AS ENUM ('new', 'paid', 'shipped', 'delivered', 'returned');
CREATE DOMAIN quantity AS integer CHECK (VALUE BETWEEN 1 AND 50);

CREATE TABLE users (
    id          bigserial PRIMARY KEY,
    email       varchar(120) NOT NULL UNIQUE,
    username    text NOT NULL UNIQUE,
    first_name  text NOT NULL,
    last_name   text NOT NULL,
    phone       varchar(20),
    birth_date  date NOT NULL,
    created_at  timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE addresses (
    id          integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    user_id     bigint NOT NULL REFERENCES users (id),
    street      text NOT NULL,
    city        text NOT NULL,
    state       char(2) NOT NULL,
    zip         varchar(10) NOT NULL,
    kind        text NOT NULL CHECK (kind IN ('home', 'work', 'billing'))
);

CREATE TABLE products (
    id          serial PRIMARY KEY,
    sku         varchar(16) NOT NULL UNIQUE,
    name        varchar(80) NOT NULL,
    price       numeric(10, 2) NOT NULL CHECK (price > 0 AND price <= 5000),
    in_stock    boolean NOT NULL DEFAULT true,
    attributes  jsonb
);

CREATE TABLE orders (
    id          bigserial PRIMARY KEY,
    user_id     bigint NOT NULL REFERENCES users (id),
    status      order_status NOT NULL DEFAULT 'new',
    placed_at   timestamp NOT NULL,
    total       numeric(12, 2) CHECK (total >= 0),
    ref         uuid NOT NULL UNIQUE
);

-- A composite primary key: an order's lines, numbered within the order.
CREATE TABLE order_items (
    order_id    bigint NOT NULL REFERENCES orders (id),
    line_no     smallint NOT NULL CHECK (line_no >= 1),
    product_id  integer NOT NULL REFERENCES products (id),
    qty         quantity NOT NULL,
    PRIMARY KEY (order_id, line_no)
);

-- A composite key referenced by a composite foreign key.
CREATE TABLE shipments (
    order_id    bigint NOT NULL,
    line_no     smallint NOT NULL,
    carrier     text NOT NULL CHECK (carrier IN ('post', 'courier', 'freight')),
    shipped_on  date NOT NULL,
    weight_kg   real CHECK (weight_kg > 0 AND weight_kg < 100),
    PRIMARY KEY (order_id, line_no),
    FOREIGN KEY (order_id, line_no) REFERENCES order_items (order_id, line_no)
);

-- Each employee's manager is an earlier employee: no cycles.
CREATE TABLE employees (
    id          serial PRIMARY KEY,
    manager_id  integer REFERENCES employees (id),
    first_name  varchar(40) NOT NULL,
    last_name   varchar(40) NOT NULL,
    salary      integer NOT NULL CHECK (salary BETWEEN 30000 AND 250000),
    hired_on    date NOT NULL
);

CREATE TABLE reviews (
    user_id     bigint NOT NULL REFERENCES users (id),
    product_id  integer NOT NULL REFERENCES products (id),
    rating      smallint NOT NULL CHECK (rating >= 1 AND rating <= 5),
    body        text CHECK (length(body) <= 200),
    PRIMARY KEY (user_id, product_id)
);

CREATE VIEW big_orders AS SELECT * FROM orders WHERE total > 1000;
CREATE FUNCTION touch() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN RETURN NEW; END $$;
CREATE INDEX orders_user ON orders (user_id);
