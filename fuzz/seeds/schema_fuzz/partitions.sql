
CREATE TABLE sales (id int NOT NULL, sold_on date NOT NULL, amount numeric(8,2) NOT NULL, region text NOT NULL,
  code varchar(8), PRIMARY KEY (id, sold_on)) PARTITION BY RANGE (sold_on);
CREATE TABLE sales_2023 PARTITION OF sales (CONSTRAINT big CHECK (amount > 5)) FOR VALUES FROM ('2023-01-01') TO ('2024-01-01');
CREATE TABLE sales_2024 PARTITION OF sales (code WITH OPTIONS CHECK (length(code) >= 3)) FOR VALUES FROM ('2024-01-01') TO ('2025-01-01');
ALTER TABLE sales_2024 ADD CONSTRAINT known CHECK (region IN ('north', 'south'));
ALTER TABLE ONLY sales_2024 ADD CONSTRAINT one_code UNIQUE (code);
CREATE TABLE visits (id int NOT NULL, seen_at timestamptz NOT NULL, stay int NOT NULL, PRIMARY KEY (id, seen_at))
  PARTITION BY RANGE (seen_at);
CREATE TABLE visits_early (id int NOT NULL, seen_at timestamptz NOT NULL, stay int NOT NULL, CONSTRAINT short CHECK (stay BETWEEN 1 AND 9),
  CONSTRAINT late CHECK (seen_at >= '2023-06-01 00:00:00+00'));
ALTER TABLE ONLY visits ATTACH PARTITION visits_early FOR VALUES FROM ('2023-01-01 00:00:00+00') TO ('2024-01-01 00:00:00+00');
CREATE TABLE visits_late PARTITION OF visits FOR VALUES FROM ('2024-01-01 00:00:00+00') TO ('2025-01-01 00:00:00+00');
