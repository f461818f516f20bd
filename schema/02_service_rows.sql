-- Service rows that every program relies on and that the deletion of user data leaves in place.
-- INSERT IGNORE: a row that exists already is kept as it is.

SET NAMES utf8mb4;

-- Rows with the id 0 go into AUTO_INCREMENT columns: keep 0 as a value for this script only.
SET @schema_saved_sql_mode = @@SESSION.sql_mode;
SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'NO_AUTO_VALUE_ON_ZERO');

-- Root of the object group tree. Objects that the receiving server creates go into group 1.
INSERT IGNORE INTO objgr (id, owner, text) VALUES (1, 1, 'Все объекты');

-- Objects: -1 "no object", 0, and 9999 = the receiving server itself (its d1 is the heartbeat).
INSERT IGNORE INTO obj (id, obj, id_objgr, id_obs, id_pic, d1, d2, online, lat, lon, inetPassword)
  VALUES (-1, 'Нет объекта', 1, 1, 0, NOW(), NOW(), 0, 0, 0, '?');
INSERT IGNORE INTO obj (id, obj, id_objgr, id_obs, id_pic, d1, d2, online, lat, lon, inetPassword)
  VALUES (0, 'Объект не определен', 1, 1, 0, NOW(), NOW(), 0, 0, 0, '?');
INSERT IGNORE INTO obj (id, obj, id_objgr, id_obs, id_pic, d1, d2, online, lat, lon, inetPassword)
  VALUES (9999, 'Сервер', 1, 1, 0, NOW(), NOW(), 0, 0, 0, '?');

-- Persons and zones meaning "none": an event row refers to person -1 and zone -1.
INSERT IGNORE INTO ppl (id, id_obj, id_key, ppl) VALUES (-1, -1, -1, 'Нет');
INSERT IGNORE INTO ppl (id, id_obj, id_key, ppl) VALUES (0, -1, 0, 'Не указано');
INSERT IGNORE INTO zon (id, id_obj, id_key, zon, i1, id_pic) VALUES (-1, -1, -1, 'Нет', 0, 0);
INSERT IGNORE INTO zon (id, id_obj, id_key, zon, i1, id_pic) VALUES (0, -1, 0, 'Не указана', 0, 0);

-- Installer and mobile groups 1 and 2 (numbering of new groups continues after 2).
INSERT IGNORE INTO mgr (id, mgr, id_pic) VALUES (1, 'Не назначена', 0);
INSERT IGNORE INTO mgr (id, mgr, id_pic) VALUES (2, 'Основная монтажная группа', 0);
INSERT IGNORE INTO pgr (id, pgr, id_pic) VALUES (1, 'Не назначена', 0);
INSERT IGNORE INTO pgr (id, pgr, id_pic) VALUES (2, 'Основная мобильная группа', 0);

-- Staff tree: row 1 is the root the console keeps, row 0 the second permanent row.
INSERT IGNORE INTO suser (id, owner, text, xcount, picture, spassword) VALUES (0, 0, 'Не указан', 1, 0, '');
INSERT IGNORE INTO suser (id, owner, text, xcount, picture, spassword) VALUES (1, 1, 'Все пользователи', 0, 0, '');

-- Default console account root / quillnest (administrator), the one the console names when it
-- has had to create the users table itself. Change its password after the first login.
INSERT IGNORE INTO web_users (id, username, pass, admin, events, ctrl, can_change_conf, can_see_alert,
                              can_see_all_obj, can_hear_alert, recover_alarm, lang_id, last_query)
  VALUES (1, 'root', MD5(SHA1('quillnest')), 1, 1, 1, 1, 1, 1, 1, 1, 0, NOW());

SET SESSION sql_mode = @schema_saved_sql_mode;
