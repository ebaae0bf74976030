CREATE TABLE IF NOT EXISTS staff (first_name TEXT NOT NULL, street_address TEXT NOT NULL, zip TEXT NOT NULL, phone TEXT NOT NULL, birth_date DATE NOT NULL);
BEGIN;
INSERT INTO staff (first_name, street_address, zip, phone, birth_date) VALUES
('Victor', '3039 South 52nd St.', '04260', '(207) 820-8002', '1964-03-16'),
('Kirk', '3093 Pine St.', '47408', '(812) 855-6129', '1979-10-19'),
('Steve', '1209 North 6th St.', '70175', '(504) 226-5962', '1982-09-12');
COMMIT;
