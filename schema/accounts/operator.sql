-- One operator of the console (run as the database administrator; replace @NAME@, @HOST@ and
-- @PASSWORD@). The role is the account's default, so the console needs no SET ROLE.
CREATE USER IF NOT EXISTS '@NAME@'@'@HOST@' IDENTIFIED BY '@PASSWORD@';
GRANT zund_operator TO '@NAME@'@'@HOST@';
SET DEFAULT ROLE zund_operator FOR '@NAME@'@'@HOST@';
