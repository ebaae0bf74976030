-- Columns compared with others of their row (CHECK (ends_at > starts_at) and the like): the fill
-- tests load it into PostgreSQL and SQLite with every CHECK in force.
CREATE TABLE plans (
    id          serial PRIMARY KEY,
    min_qty     smallint NOT NULL CHECK (min_qty >= 1),
    max_qty     smallint NOT NULL CHECK (max_qty <= 500),
    usual_qty   integer CHECK (usual_qty BETWEEN min_qty AND max_qty),
    price       numeric(10, 2) NOT NULL CHECK (price > 0 AND price <= 5000),
    discount    numeric(10, 3) CHECK (discount >= 0),
    rounded     integer,
    spare_qty   integer CHECK (spare_qty <> min_qty),
    created_on  date NOT NULL,
    CHECK (min_qty < max_qty),
    CONSTRAINT cheaper CHECK (discount <= price AND rounded >= price)
);

CREATE TABLE bookings (
    id          bigserial PRIMARY KEY,
    plan_id     integer NOT NULL REFERENCES plans (id),
    seq         integer NOT NULL CHECK (seq >= 1),
    last_seq    integer CHECK (last_seq > seq),
    starts_at   timestamptz NOT NULL,
    ends_at     timestamptz CHECK (ends_at > starts_at),
    local_start timestamp NOT NULL,
    local_end   timestamp NOT NULL,
    check_in    date CHECK (check_in >= '2020-01-01'),
    check_out   date,
    opens       time NOT NULL,
    closes      time NOT NULL CHECK (closes > opens),
    UNIQUE (plan_id, seq),
    CHECK (check_in >= local_start),
    CHECK (check_out > check_in AND check_out <= '2025-06-30')
);
ALTER TABLE bookings ADD CONSTRAINT in_order CHECK (local_end >= local_start);

-- A tree: each lead an earlier row, so never the row itself.
CREATE TABLE staff (
    id          serial PRIMARY KEY,
    lead_id     integer REFERENCES staff (id) CHECK (lead_id <> id),
    CHECK (id > lead_id AND id <> lead_id)
);
