-- Database accounts of the station, one per program, each with only the rights it uses.
-- Run as the database administrator after the tables exist, with the database name and the
-- passwords filled in by scripts/station-accounts.sh (or by hand: replace @DB@, @HOST@ and the
-- @..._PASSWORD@ marks). Running it again changes nothing but the passwords.
--
--   gathex     the receiving server: reads the dictionaries and object cards, writes events,
--              object state, arming history, held events and its queues. No table changes,
--              no access to other databases or accounts.
--   bridgell   the gateway service: reads events, objects and the gateway settings; writes only
--              its own queue and result tables.
--   zund_operator  role of the console's operators: reads and writes rows, no structure.
--   zund_admin     role of the console's administrators: also the update script (structure)
--              and the operators' accounts ("Оперативные дежурные").
--   zund_report    role of the report tool: reads only.

CREATE USER IF NOT EXISTS 'gathex'@'@HOST@' IDENTIFIED BY '@GATHEX_PASSWORD@';
ALTER USER 'gathex'@'@HOST@' IDENTIFIED BY '@GATHEX_PASSWORD@';
GRANT SELECT, INSERT, UPDATE, DELETE ON `@DB@`.* TO 'gathex'@'@HOST@';

CREATE USER IF NOT EXISTS 'bridgell'@'@HOST@' IDENTIFIED BY '@BRIDGELL_PASSWORD@';
ALTER USER 'bridgell'@'@HOST@' IDENTIFIED BY '@BRIDGELL_PASSWORD@';
GRANT SELECT ON `@DB@`.* TO 'bridgell'@'@HOST@';
GRANT INSERT, UPDATE, DELETE ON `@DB@`.`dovuz_queued` TO 'bridgell'@'@HOST@';
GRANT INSERT, UPDATE, DELETE ON `@DB@`.`dovuz_delivered` TO 'bridgell'@'@HOST@';
GRANT INSERT, UPDATE, DELETE ON `@DB@`.`dovuz_failed` TO 'bridgell'@'@HOST@';

CREATE ROLE IF NOT EXISTS zund_report;
GRANT SELECT ON `@DB@`.* TO zund_report;

CREATE ROLE IF NOT EXISTS zund_operator;
GRANT SELECT, INSERT, UPDATE, DELETE ON `@DB@`.* TO zund_operator;

-- The update script creates and alters tables; the account dialog lists, creates and drops the
-- operators' accounts and grants them the operator role.
CREATE ROLE IF NOT EXISTS zund_admin;
GRANT ALL PRIVILEGES ON `@DB@`.* TO zund_admin;
GRANT SELECT ON mysql.user TO zund_admin;
GRANT CREATE USER ON *.* TO zund_admin;
GRANT zund_operator TO zund_admin WITH ADMIN OPTION;
GRANT zund_report TO zund_operator;

FLUSH PRIVILEGES;
