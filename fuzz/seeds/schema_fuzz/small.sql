CREATE TYPE tier AS ENUM ('free', 'pro');
CREATE DOMAIN pct AS numeric(5,2) CHECK (VALUE >= 0 AND VALUE <= 100);
CREATE TABLE org (id serial PRIMARY KEY, name varchar(30) NOT NULL UNIQUE, plan tier NOT NULL);
CREATE TABLE person (id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, org_id int REFERENCES org, boss bigint REFERENCES person,
  email text NOT NULL, share pct, CHECK (email <> ''), UNIQUE (org_id, email));
ALTER TABLE ONLY person ADD CONSTRAINT person_email_key UNIQUE (email);
CREATE UNIQUE INDEX org_lower ON org (lower(name));
