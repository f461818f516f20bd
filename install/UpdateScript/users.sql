-- Console users and the objects each of them sees. Run by the console when the login table
-- is missing; every statement may run again without harm.

CREATE TABLE IF NOT EXISTS web_users (
  id INTEGER NOT NULL AUTO_INCREMENT,
  username VARCHAR(50) NOT NULL,
  pass VARCHAR(50) DEFAULT NULL,
  admin INTEGER NOT NULL DEFAULT 0,
  events INTEGER DEFAULT NULL,
  ctrl INTEGER DEFAULT NULL,
  can_change_conf TINYINT(1) DEFAULT 1,
  can_see_alert TINYINT(1) DEFAULT 1,
  can_see_all_obj TINYINT(1) DEFAULT 0,
  can_hear_alert TINYINT(1) DEFAULT 1,
  recover_alarm TINYINT(1) DEFAULT 0,
  lang_id SMALLINT UNSIGNED NOT NULL DEFAULT 0,
  last_query DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY web_users_username (username)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

CREATE TABLE IF NOT EXISTS web_users_on_objs (
  id INTEGER NOT NULL AUTO_INCREMENT,
  id_user INTEGER NOT NULL,
  id_obj INTEGER NOT NULL,
  PRIMARY KEY (id),
  KEY web_users_on_objs_user (id_user, id_obj)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251;

-- The default administrator root / quillnest (the password is stored as md5(sha1())).
INSERT INTO web_users (username, pass, admin, events, ctrl, can_change_conf, can_see_alert,
                       can_see_all_obj, can_hear_alert, recover_alarm, lang_id, last_query)
SELECT 'root', md5(sha1('quillnest')), 1, 1, 1, 1, 1, 1, 1, 1, 0, now()
FROM DUAL WHERE NOT EXISTS (SELECT 1 FROM web_users WHERE lower(username) = 'root');
