CREATE TABLE t (id serial PRIMARY KEY, k int NOT NULL UNIQUE, a date, b timestamp, c numeric(6,2), d int CHECK (d <= 5000),
  e int CHECK (e BETWEEN d AND 9000), f time, g time, h int CHECK (h <> k), CHECK (b >= a AND c <= d AND g > f AND d > k));
