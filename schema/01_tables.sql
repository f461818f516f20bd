-- Tables of the monitoring station database.
--
-- Every statement can run again on an existing database: tables are created only when missing,
-- and their indexes are declared inside CREATE TABLE.
-- Table names are lower case, except CNORD and RECORDS (see README.md).
-- Text is stored as cp1251, except in the three Dovuz-Reviveda queue tables (utf8mb4).

SET NAMES utf8mb4;

-- ---------------------------------------------------------------------------------------------
-- Objects and their structure
-- ---------------------------------------------------------------------------------------------

-- Guarded objects. The id is the account number, chosen by the operator or taken from the
-- incoming account (hexadecimal accounts: 10000 + value), so it is not generated.
CREATE TABLE IF NOT EXISTS obj (
  id                  INTEGER NOT NULL,
  obj                 VARCHAR(255) NULL,
  id_objgr            INTEGER NULL DEFAULT 1,
  id_obs              INTEGER NULL DEFAULT 1,
  id_pic              INTEGER NULL DEFAULT 0,
  d1                  DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  d2                  DATETIME NULL,
  d3                  DATETIME NULL,
  d4                  DATETIME NULL,
  d5                  DATETIME NULL,
  d6                  DATETIME NULL,
  d_online            DATETIME NULL,
  online              TINYINT(1) NOT NULL DEFAULT 0,
  GPRS_TTW            INTEGER NULL DEFAULT 0,
  s1                  VARCHAR(64) NULL,
  s2                  VARCHAR(128) NULL,
  s3                  VARCHAR(255) NULL,
  s4                  VARCHAR(32) NULL,
  s5                  VARCHAR(32) NULL,
  s6                  VARCHAR(32) NULL,
  s7                  VARCHAR(32) NULL,
  s8                  VARCHAR(1024) NULL,
  s9                  VARCHAR(64) NULL,
  s10                 VARCHAR(50) NULL,
  s11                 VARCHAR(50) NULL,
  s12                 VARCHAR(50) NULL,
  s13                 VARCHAR(32) NULL,
  s14                 VARCHAR(255) NULL,
  s15                 VARCHAR(128) NULL,
  s16                 VARCHAR(50) NULL,
  s17                 VARCHAR(50) NULL,
  s18                 VARCHAR(50) NULL,
  s19                 VARCHAR(50) NULL,
  s20                 VARCHAR(50) NULL,
  s21                 VARCHAR(64) NULL,
  s22                 VARCHAR(64) NULL,
  s23                 VARCHAR(255) NULL,
  s24                 VARCHAR(50) NULL,
  s25                 VARCHAR(50) NULL,
  s26                 VARCHAR(255) NULL,
  s27                 VARCHAR(50) NULL,
  s28                 VARCHAR(64) NULL,
  s29                 VARCHAR(50) NULL,
  s30                 VARCHAR(64) NULL,
  s31                 VARCHAR(1024) NULL,
  s32                 VARCHAR(255) NULL,
  s33                 VARCHAR(1024) NULL,
  s34                 VARCHAR(255) NULL,
  s35                 VARCHAR(255) NULL,
  s36                 VARCHAR(255) NULL,
  s37                 VARCHAR(255) NULL,
  s38                 VARCHAR(255) NULL,
  s39                 VARCHAR(255) NULL,
  s40                 VARCHAR(255) NULL,
  s41                 VARCHAR(255) NULL,
  s42                 VARCHAR(255) NULL,
  id_sms1             INTEGER NULL DEFAULT 0,
  id_sms2             INTEGER NULL DEFAULT 0,
  id_sms3             INTEGER NULL DEFAULT 0,
  i1                  INTEGER NULL DEFAULT 0,
  i2                  INTEGER NULL DEFAULT 0,
  i3                  INTEGER NULL DEFAULT 0,
  i4                  INTEGER NULL DEFAULT 0,
  i5                  INTEGER NULL DEFAULT 0,
  i6                  INTEGER NULL DEFAULT 0,
  i7                  INTEGER NULL DEFAULT 0,
  i8                  INTEGER NULL DEFAULT 0,
  i9                  INTEGER NULL DEFAULT 0,
  i11                 INTEGER NULL DEFAULT 0,
  i12                 INTEGER NULL DEFAULT 0,
  i17                 INTEGER NULL DEFAULT 0,
  spd                 DOUBLE NULL DEFAULT 0,
  course              DOUBLE NULL DEFAULT 0,
  id_cnt              INTEGER NULL DEFAULT 0,
  control_group       INTEGER NULL DEFAULT 0,
  opr_count           INTEGER NULL DEFAULT 0,
  id_avt              INTEGER NULL DEFAULT 0,
  atest_state         INTEGER NULL DEFAULT 0,
  error_220v          INTEGER NULL DEFAULT 0,
  max_idle_time       INTEGER NULL DEFAULT 0,
  id_gps              INTEGER NULL DEFAULT 0,
  id_visible          INTEGER NULL DEFAULT 0,
  id_history          INTEGER NULL DEFAULT 0,
  id_sld              INTEGER NULL DEFAULT 0,
  id_v1               INTEGER NULL DEFAULT 0,
  id_v2               INTEGER NULL DEFAULT 0,
  period              INTEGER NULL DEFAULT 0,
  lat                 DOUBLE NULL DEFAULT 0,
  lon                 DOUBLE NULL DEFAULT 0,
  point_date          DATETIME NULL,
  FIX_GPS             INTEGER NULL DEFAULT 0,
  inetPassword        VARCHAR(64) NULL DEFAULT '?',
  dts                 VARCHAR(255) NULL,
  branch              VARCHAR(255) NULL,
  ts                  VARCHAR(255) NULL,
  guid                VARCHAR(64) NULL,
  dovuz_gateway_id    INTEGER NULL DEFAULT 0,
  dovuz_messages_mask INTEGER NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY obj_s17 (s17),
  KEY obj_s28 (s28(32)),
  KEY obj_i9 (i9)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- Tree of object groups (root rows: owner = id).
CREATE TABLE IF NOT EXISTS objgr (
  id    INTEGER NOT NULL AUTO_INCREMENT,
  owner INTEGER NULL DEFAULT 0,
  text  VARCHAR(255) NULL,
  PRIMARY KEY (id),
  KEY objgr_owner (owner)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- Named zones of an object (id_key = zone number on the panel, i1 = zone sign).
CREATE TABLE IF NOT EXISTS zon (
  id     INTEGER NOT NULL AUTO_INCREMENT,
  id_obj INTEGER NULL DEFAULT 0,
  id_key INTEGER NULL DEFAULT 0,
  zon    VARCHAR(255) NULL,
  s1     VARCHAR(1024) NULL,
  i1     INTEGER NULL DEFAULT 0,
  id_pic INTEGER NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY zon_obj_key (id_obj, id_key)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- Live state of each zone, one row per object, partition and zone number.
CREATE TABLE IF NOT EXISTS zone (
  id_obj   INTEGER NOT NULL,
  n_razdel INTEGER NOT NULL,
  n        INTEGER NOT NULL,
  state    INTEGER NULL,
  alarm_id INTEGER NULL,
  reset_id INTEGER NULL,
  PRIMARY KEY (id_obj, n_razdel, n)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- Partitions of an object (state: 1 disarmed, 3 armed, 4 not serviced).
CREATE TABLE IF NOT EXISTS razdel (
  id                INTEGER NOT NULL AUTO_INCREMENT,
  id_obj            INTEGER NULL DEFAULT 0,
  n                 INTEGER NULL DEFAULT 0,
  razdel            VARCHAR(255) NULL,
  state             INTEGER NULL,
  state_change_time DATETIME NULL,
  id_pic            INTEGER NULL DEFAULT 0,
  schedule_id       INTEGER NULL DEFAULT 0,
  PRIMARY KEY (id),
  UNIQUE KEY razdel_obj_n (id_obj, n),
  KEY razdel_schedule (schedule_id)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- Responsible persons and keys of an object (id_key = key or user number on the panel).
CREATE TABLE IF NOT EXISTS ppl (
  id     INTEGER NOT NULL AUTO_INCREMENT,
  id_obj INTEGER NULL DEFAULT 0,
  id_key INTEGER NULL DEFAULT 0,
  ppl    VARCHAR(255) NULL,
  s1     VARCHAR(255) NULL,
  s2     VARCHAR(255) NULL,
  s3     VARCHAR(255) NULL,
  s4     VARCHAR(255) NULL,
  s5     VARCHAR(255) NULL,
  s6     VARCHAR(255) NULL,
  s7     VARCHAR(50) NULL,
  s8     VARCHAR(50) NULL,
  s9     VARCHAR(50) NULL,
  PRIMARY KEY (id),
  KEY ppl_obj_key (id_obj, id_key)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- Installer groups.
CREATE TABLE IF NOT EXISTS mgr (
  id     INTEGER NOT NULL AUTO_INCREMENT,
  mgr    VARCHAR(255) NULL,
  id_pic INTEGER NULL DEFAULT 0,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- Mobile response groups.
CREATE TABLE IF NOT EXISTS pgr (
  id     INTEGER NOT NULL AUTO_INCREMENT,
  pgr    VARCHAR(255) NULL,
  id_pic INTEGER NULL DEFAULT 0,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

CREATE TABLE IF NOT EXISTS mgr_on_obj (
  id     INTEGER NOT NULL AUTO_INCREMENT,
  id_obj INTEGER NULL DEFAULT 0,
  id_mgr INTEGER NULL DEFAULT 0,
  id_pic INTEGER NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY mgr_on_obj_obj (id_obj)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

CREATE TABLE IF NOT EXISTS pgr_on_obj (
  id     INTEGER NOT NULL AUTO_INCREMENT,
  id_obj INTEGER NULL DEFAULT 0,
  id_pgr INTEGER NULL DEFAULT 0,
  id_pic INTEGER NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY pgr_on_obj_obj (id_obj)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- Consumers fed by a substation. One consumer per zone of an object: the unique key makes the
-- database refuse a second consumer on the same zone ("Duplicate entry").
CREATE TABLE IF NOT EXISTS dts_info (
  id       INTEGER NOT NULL AUTO_INCREMENT,
  id_obj   INTEGER NULL DEFAULT 0,
  zone_num INTEGER NULL DEFAULT 0,
  num      INTEGER NULL DEFAULT 0,
  inst     VARCHAR(255) NULL DEFAULT '<Учреждение не указано>',
  post     VARCHAR(255) NULL DEFAULT '<Должность не указана>',
  name     VARCHAR(255) NULL DEFAULT '<Ф.И.О. не указано>',
  phone    VARCHAR(50) NULL DEFAULT '<Телефон не указан>',
  PRIMARY KEY (id),
  UNIQUE KEY dts_info_obj_zone (id_obj, zone_num)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- Zone signs (row 9: substation consumer, left out of the choice list by its id).
CREATE TABLE IF NOT EXISTS zone_sign (
  id   INTEGER NOT NULL AUTO_INCREMENT,
  name VARCHAR(255) NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- Last connection/arming state of an object, one row per object.
CREATE TABLE IF NOT EXISTS object_last_state (
  id_obj INTEGER NOT NULL,
  state  INTEGER NULL,
  PRIMARY KEY (id_obj)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- GSM signal levels, one row per report; the newest is the greatest id.
CREATE TABLE IF NOT EXISTS object_signal_level (
  id        INTEGER NOT NULL AUTO_INCREMENT,
  object_id INTEGER NULL DEFAULT 0,
  level     INTEGER NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY object_signal_level_obj (object_id, id)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- ---------------------------------------------------------------------------------------------
-- Events
-- ---------------------------------------------------------------------------------------------

-- Live events. uid must stay NULL until the XML export stores the service's identifier: the
-- export picks every row whose uid is the empty text.
CREATE TABLE IF NOT EXISTS sgn (
  id          INTEGER NOT NULL AUTO_INCREMENT,
  id_mes      INTEGER NULL DEFAULT 0,
  id_obj      INTEGER NULL DEFAULT 0,
  sdate       DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  real_date   DATETIME NULL,
  phone       VARCHAR(50) NULL DEFAULT '',
  prim        VARCHAR(1024) NULL DEFAULT '',
  id_pr       INTEGER NULL DEFAULT 0,
  str1        VARCHAR(32) NULL DEFAULT '',
  str2        VARCHAR(64) NULL DEFAULT '',
  id_ppl      INTEGER NULL DEFAULT -1,
  id_zon      INTEGER NULL DEFAULT -1,
  zona        INTEGER NULL DEFAULT 0,
  razdel      INTEGER NULL DEFAULT 0,
  comn        VARCHAR(255) NULL DEFAULT '',
  rid         INTEGER NULL DEFAULT 0,
  RECEIVERN   INTEGER NULL DEFAULT 0,
  LINEN       INTEGER NULL DEFAULT 0,
  xuser       VARCHAR(255) NULL DEFAULT '',
  id_calltype INTEGER NULL,
  areset1     DATETIME NULL,
  comment1    VARCHAR(1024) NULL DEFAULT '',
  id_atype    INTEGER NULL,
  id_alarm02  INTEGER NULL,
  areset2     DATETIME NULL,
  comment2    VARCHAR(1024) NULL DEFAULT '',
  id_alarmres INTEGER NULL,
  areset3     DATETIME NULL,
  comment3    VARCHAR(1024) NULL DEFAULT '',
  uid         VARCHAR(255) NULL DEFAULT NULL,
  ID_SENDED   INTEGER NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY sgn_obj_id (id_obj, id),
  KEY sgn_pr (id_pr),
  KEY sgn_sdate (sdate)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- Archive: the columns of sgn, its own id and id_sgn (the sgn.id the row came from). Rows of
-- unserved objects go here directly and have no id_sgn. The unique key allows any number of
-- NULLs and keeps one archive copy per live event.
CREATE TABLE IF NOT EXISTS arc (
  id          INTEGER NOT NULL AUTO_INCREMENT,
  id_sgn      INTEGER NULL,
  id_mes      INTEGER NULL DEFAULT 0,
  id_obj      INTEGER NULL DEFAULT 0,
  sdate       DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  real_date   DATETIME NULL,
  phone       VARCHAR(50) NULL DEFAULT '',
  prim        VARCHAR(1024) NULL DEFAULT '',
  id_pr       INTEGER NULL DEFAULT 0,
  str1        VARCHAR(32) NULL DEFAULT '',
  str2        VARCHAR(64) NULL DEFAULT '',
  id_ppl      INTEGER NULL DEFAULT -1,
  id_zon      INTEGER NULL DEFAULT -1,
  zona        INTEGER NULL DEFAULT 0,
  razdel      INTEGER NULL DEFAULT 0,
  comn        VARCHAR(255) NULL DEFAULT '',
  rid         INTEGER NULL DEFAULT 0,
  RECEIVERN   INTEGER NULL DEFAULT 0,
  LINEN       INTEGER NULL DEFAULT 0,
  xuser       VARCHAR(255) NULL DEFAULT '',
  id_calltype INTEGER NULL,
  areset1     DATETIME NULL,
  comment1    VARCHAR(1024) NULL DEFAULT '',
  id_atype    INTEGER NULL,
  id_alarm02  INTEGER NULL,
  areset2     DATETIME NULL,
  comment2    VARCHAR(1024) NULL DEFAULT '',
  id_alarmres INTEGER NULL,
  areset3     DATETIME NULL,
  comment3    VARCHAR(1024) NULL DEFAULT '',
  uid         VARCHAR(255) NULL DEFAULT NULL,
  ID_SENDED   INTEGER NULL DEFAULT 0,
  PRIMARY KEY (id),
  UNIQUE KEY arc_sgn (id_sgn),
  KEY arc_obj_id (id_obj, id),
  KEY arc_obj_sgn (id_obj, id_sgn),
  KEY arc_sdate (sdate)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- Open alarms, one row per stored alarm event of a served object.
CREATE TABLE IF NOT EXISTS alarms (
  id        INTEGER NOT NULL AUTO_INCREMENT,
  sgn_id    INTEGER NULL DEFAULT 0,
  object_id INTEGER NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY alarms_sgn (sgn_id),
  KEY alarms_obj (object_id)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- Message dictionary. id = Contact ID event code * 10 + qualifier (1 new, 3 restore), ids above
-- 9999 are the system's own messages, -1 stands for an event the dictionary does not know.
CREATE TABLE IF NOT EXISTS mes (
  id         INTEGER NOT NULL,
  mes        VARCHAR(255) NULL,
  id_mesgrp  INTEGER NULL DEFAULT 0,
  id_show    INTEGER NULL DEFAULT 0,
  ID_GEN     INTEGER NULL DEFAULT 1,
  ID_CONVERT INTEGER NULL DEFAULT 0,
  i1         INTEGER NULL DEFAULT 16777215,
  i2         INTEGER NULL DEFAULT 0,
  dovuz_code INTEGER NULL DEFAULT -1,
  PRIMARY KEY (id),
  KEY mes_grp (id_mesgrp)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- SIA event code -> message code.
-- row_id: a primary key (a Galera cluster replicates only tables that have one), invisible so
-- that what the programs read (select *) stays the same; databases made before it get it here.
CREATE TABLE IF NOT EXISTS sia (
  row_id INTEGER NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY,
  sia    VARCHAR(16) NOT NULL,
  id_mes INTEGER NULL DEFAULT 0,
  KEY sia_code (sia)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;
ALTER TABLE sia ADD COLUMN IF NOT EXISTS row_id INTEGER NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY FIRST;

-- Contact ID key (qualifier, event, "XX", zone) -> code of the CNord output format.
CREATE TABLE IF NOT EXISTS CNORD (
  row_id    INTEGER NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY,
  ContactId VARCHAR(16) NOT NULL,
  CNord     VARCHAR(16) NULL,
  KEY cnord_cid (ContactId)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;
ALTER TABLE CNORD ADD COLUMN IF NOT EXISTS row_id INTEGER NOT NULL AUTO_INCREMENT INVISIBLE PRIMARY KEY FIRST;

-- Dictionaries of the three alarm-handling steps. id_send = 1: report the value to the
-- external XML alarm service.
CREATE TABLE IF NOT EXISTS calltype (
  id       INTEGER NOT NULL AUTO_INCREMENT,
  calltype VARCHAR(255) NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

CREATE TABLE IF NOT EXISTS atype (
  id      INTEGER NOT NULL AUTO_INCREMENT,
  atype   VARCHAR(255) NULL,
  id_send INTEGER NULL DEFAULT 0,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- Kinds of incident for alarm type 10. The id is the event code sent to the XML alarm service.
CREATE TABLE IF NOT EXISTS alarm02 (
  id      INTEGER NOT NULL AUTO_INCREMENT,
  alarm02 VARCHAR(255) NULL,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

CREATE TABLE IF NOT EXISTS alarmresult (
  id          INTEGER NOT NULL AUTO_INCREMENT,
  alarmresult VARCHAR(255) NULL,
  id_send     INTEGER NULL DEFAULT 0,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- ---------------------------------------------------------------------------------------------
-- Users
-- ---------------------------------------------------------------------------------------------

-- Staff tree (root rows: owner = id).
CREATE TABLE IF NOT EXISTS suser (
  id        INTEGER NOT NULL AUTO_INCREMENT,
  owner     INTEGER NULL DEFAULT 0,
  text      VARCHAR(255) NULL,
  xcount    INTEGER NULL DEFAULT 0,
  picture   INTEGER NULL DEFAULT 0,
  spassword VARCHAR(255) NULL,
  PRIMARY KEY (id),
  KEY suser_owner (owner)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

CREATE TABLE IF NOT EXISTS suser_on_objgr (
  id       INTEGER NOT NULL AUTO_INCREMENT,
  id_suser INTEGER NULL DEFAULT 0,
  id_objgr INTEGER NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY suser_on_objgr_user (id_suser)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- Console users. The username key compares without regard to case (cp1251_general_ci).
-- pass = lower-case hex md5(sha1(text)).
CREATE TABLE IF NOT EXISTS web_users (
  id              INTEGER NOT NULL AUTO_INCREMENT,
  username        VARCHAR(50) NOT NULL,
  pass            VARCHAR(50) NULL DEFAULT '',
  admin           INTEGER NOT NULL DEFAULT 0,
  events          INTEGER NULL DEFAULT 0,
  ctrl            INTEGER NULL DEFAULT 0,
  can_change_conf TINYINT(1) NULL DEFAULT 1,
  can_see_alert   TINYINT(1) NULL DEFAULT 1,
  can_see_all_obj TINYINT(1) NULL DEFAULT 0,
  can_hear_alert  TINYINT(1) NULL DEFAULT 1,
  recover_alarm   TINYINT(1) NULL DEFAULT 0,
  lang_id         SMALLINT UNSIGNED NOT NULL DEFAULT 0,
  last_query      DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  UNIQUE KEY web_users_username (username)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

CREATE TABLE IF NOT EXISTS web_users_on_objs (
  id      INTEGER NOT NULL AUTO_INCREMENT,
  id_user INTEGER NULL DEFAULT 0,
  id_obj  INTEGER NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY web_users_on_objs_user (id_user, id_obj)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- ---------------------------------------------------------------------------------------------
-- Outgoing messages, commands and tests
-- ---------------------------------------------------------------------------------------------

-- SMS queue (id_send: 2 to be sent, 1 sent).
CREATE TABLE IF NOT EXISTS smsout (
  id         INTEGER NOT NULL AUTO_INCREMENT,
  alarm_time DATETIME NULL,
  d1         DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  d2         DATETIME NULL,
  sms        VARCHAR(1024) NULL,
  phone      VARCHAR(50) NULL,
  id_send    INTEGER NULL DEFAULT 0,
  xuser      VARCHAR(255) NULL,
  sendcount  INTEGER NULL DEFAULT 0,
  object_id  INTEGER NULL DEFAULT 0,
  zone_num   INTEGER NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY smsout_send (id_send)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- Commands waiting for an object's terminal (sended: NULL waiting, 1 done, 2 failed).
CREATE TABLE IF NOT EXISTS cmdout (
  id     INTEGER NOT NULL AUTO_INCREMENT,
  id_obj INTEGER NULL DEFAULT 0,
  cdate  DATETIME NULL,
  cmd    INTEGER NULL DEFAULT 0,
  i1     INTEGER NULL DEFAULT 0,
  sended INTEGER NULL DEFAULT NULL,
  PRIMARY KEY (id),
  KEY cmdout_obj_date (id_obj, cdate)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- Test-call journal.
CREATE TABLE IF NOT EXISTS opr (
  id        INTEGER NOT NULL AUTO_INCREMENT,
  id_rez    INTEGER NULL DEFAULT 0,
  xdate     DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  xuser     VARCHAR(255) NULL,
  gsm_phone VARCHAR(50) NULL,
  ceer      VARCHAR(255) NULL,
  id_obj    INTEGER NULL DEFAULT 0,
  comn      VARCHAR(255) NULL,
  PRIMARY KEY (id),
  KEY opr_obj (id_obj)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- ---------------------------------------------------------------------------------------------
-- Terminal history: one row per record, position, inputs and analogue values together.
-- ---------------------------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS RECORDS (
  ID        INTEGER NOT NULL AUTO_INCREMENT,
  ID_OBJ    INTEGER NULL DEFAULT 0,
  REC_DATE  DATETIME NULL,
  RID       INTEGER NULL DEFAULT 0,
  REC_TYPE  INTEGER NULL DEFAULT 0,
  LAT       DOUBLE NULL DEFAULT 0,
  LON       DOUBLE NULL DEFAULT 0,
  SPD       DOUBLE NULL DEFAULT 0,
  POWER     INTEGER NULL DEFAULT 0,
  D1        INTEGER NULL DEFAULT 0,
  D2        INTEGER NULL DEFAULT 0,
  D3        INTEGER NULL DEFAULT 0,
  D4        INTEGER NULL DEFAULT 0,
  D5        INTEGER NULL DEFAULT 0,
  D6        INTEGER NULL DEFAULT 0,
  AN1       INTEGER NULL DEFAULT 0,
  AN2       INTEGER NULL DEFAULT 0,
  CAR_POWER INTEGER NULL DEFAULT 0,
  PRIMARY KEY (ID),
  KEY records_obj_date (ID_OBJ, REC_DATE)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- ---------------------------------------------------------------------------------------------
-- Arming
-- ---------------------------------------------------------------------------------------------

-- Arming schedules (mode 1..3, alarm_messages 1..3, matrix: 7 rows of 48 "0"/"1" cells or empty).
-- Deleted schedules stay as rows.
CREATE TABLE IF NOT EXISTS arm_schedules (
  id              INTEGER NOT NULL AUTO_INCREMENT,
  object_id       INTEGER NULL DEFAULT 0,
  name            VARCHAR(255) NULL DEFAULT 'Без названия',
  mode            INTEGER NULL DEFAULT 1,
  max_disarm_time INTEGER NULL DEFAULT 1,
  alarm_messages  INTEGER NULL DEFAULT 1,
  long_arm_start  DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  long_arm_stop   DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  matrix          TEXT NULL DEFAULT '',
  deleted         TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY arm_schedules_obj (object_id)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- Armed/disarmed periods of partitions (`to` is filled when the next change arrives).
CREATE TABLE IF NOT EXISTS arming_history (
  id         INTEGER NOT NULL AUTO_INCREMENT,
  object_id  INTEGER NULL DEFAULT 0,
  part_num   INTEGER NULL DEFAULT 0,
  armed      INTEGER NULL DEFAULT 0,
  `from`     DATETIME NULL,
  `to`       DATETIME NULL,
  message_id INTEGER NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY arming_history_part (object_id, part_num, id)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- ---------------------------------------------------------------------------------------------
-- Object journal
-- ---------------------------------------------------------------------------------------------

-- Journal record kinds.
CREATE TABLE IF NOT EXISTS pr (
  id     INTEGER NOT NULL AUTO_INCREMENT,
  pr     VARCHAR(255) NULL,
  id_pic INTEGER NULL DEFAULT 0,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- record_type: pr.id (0 = an archived event merged into the view), arc_id: arc.id_sgn of the
-- event the record is about (0 or NULL = none).
CREATE TABLE IF NOT EXISTS object_journal (
  id          INTEGER NOT NULL AUTO_INCREMENT,
  object_id   INTEGER NULL DEFAULT 0,
  record_type INTEGER NULL DEFAULT 0,
  comment     VARCHAR(1024) NULL DEFAULT '',
  user_id     INTEGER NULL DEFAULT 0,
  arc_id      INTEGER NULL DEFAULT 0,
  store_date  DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  KEY object_journal_obj (object_id),
  KEY object_journal_arc (arc_id)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

CREATE TABLE IF NOT EXISTS reminders (
  id               INTEGER NOT NULL AUTO_INCREMENT,
  journal_event_id INTEGER NULL DEFAULT 0,
  created_by       INTEGER NULL DEFAULT 0,
  create_date      DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  fire_date        DATETIME NULL,
  cleared          TINYINT(1) NOT NULL DEFAULT 0,
  cleared_by       INTEGER NULL,
  clear_date       DATETIME NULL,
  PRIMARY KEY (id),
  KEY reminders_fire (fire_date, cleared),
  KEY reminders_journal (journal_event_id)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- ---------------------------------------------------------------------------------------------
-- Dovuz-Reviveda
-- ---------------------------------------------------------------------------------------------

-- Gateways (cert, root_cert, key: file paths). Deleted gateways stay as rows.
CREATE TABLE IF NOT EXISTS dovuz_gateways (
  id          INTEGER NOT NULL AUTO_INCREMENT,
  name        VARCHAR(255) NULL,
  host        VARCHAR(255) NULL,
  port        INTEGER NULL DEFAULT 0,
  description VARCHAR(1024) NULL,
  cert        VARCHAR(1024) NULL,
  root_cert   VARCHAR(1024) NULL,
  `key`       VARCHAR(1024) NULL,
  deleted     TINYINT(1) NOT NULL DEFAULT 0,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- Message queue and its outcome. These three keep UTF-8 text.
CREATE TABLE IF NOT EXISTS dovuz_queued (
  id            INTEGER NOT NULL AUTO_INCREMENT,
  event_guid    VARCHAR(64) NULL,
  event_type    BIGINT NULL DEFAULT 0,
  event_time    DATETIME NULL,
  source_guid   VARCHAR(64) NULL,
  config_status INTEGER NULL DEFAULT 0,
  who_guid      VARCHAR(64) NULL,
  event_info    TEXT NULL,
  event_card    TEXT NULL,
  gateway_id    INTEGER NULL DEFAULT 0,
  sgn_id        INTEGER NULL DEFAULT 0,
  automatic     INTEGER NULL DEFAULT 0,
  created_at    DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id),
  KEY dovuz_queued_gw (gateway_id, id),
  KEY dovuz_queued_sgn (sgn_id)
) ENGINE=InnoDB DEFAULT CHARSET utf8mb4;

CREATE TABLE IF NOT EXISTS dovuz_delivered (
  id            INTEGER NOT NULL AUTO_INCREMENT,
  event_guid    VARCHAR(64) NULL,
  event_type    BIGINT NULL DEFAULT 0,
  event_time    DATETIME NULL,
  source_guid   VARCHAR(64) NULL,
  config_status INTEGER NULL DEFAULT 0,
  who_guid      VARCHAR(64) NULL,
  event_info    TEXT NULL,
  event_card    TEXT NULL,
  gateway_id    INTEGER NULL DEFAULT 0,
  sgn_id        INTEGER NULL DEFAULT 0,
  automatic     INTEGER NULL DEFAULT 0,
  created_at    DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  delivered_at  DATETIME NULL,
  result_code   INTEGER NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY dovuz_delivered_sgn (sgn_id)
) ENGINE=InnoDB DEFAULT CHARSET utf8mb4;

CREATE TABLE IF NOT EXISTS dovuz_failed (
  id            INTEGER NOT NULL AUTO_INCREMENT,
  event_guid    VARCHAR(64) NULL,
  event_type    BIGINT NULL DEFAULT 0,
  event_time    DATETIME NULL,
  source_guid   VARCHAR(64) NULL,
  config_status INTEGER NULL DEFAULT 0,
  who_guid      VARCHAR(64) NULL,
  event_info    TEXT NULL,
  event_card    TEXT NULL,
  gateway_id    INTEGER NULL DEFAULT 0,
  sgn_id        INTEGER NULL DEFAULT 0,
  automatic     INTEGER NULL DEFAULT 0,
  created_at    DATETIME NULL DEFAULT CURRENT_TIMESTAMP,
  result_code   INTEGER NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY dovuz_failed_sgn (sgn_id)
) ENGINE=InnoDB DEFAULT CHARSET utf8mb4;

-- Burglary events a terminal reported inside the entry delay: acknowledged to the terminal, kept
-- here until the delay has passed (then stored as ordinary events) or an opening of their
-- partition cancels them. Times are the receiving server's clock.
CREATE TABLE IF NOT EXISTS sgn_held (
  id          INTEGER NOT NULL AUTO_INCREMENT,
  id_obj      INTEGER NOT NULL,
  razdel      INTEGER NOT NULL DEFAULT 0,
  str1        VARCHAR(32) NOT NULL,
  real_date   DATETIME NULL,
  held_at     DATETIME NOT NULL,
  release_at  DATETIME NOT NULL,
  comn        VARCHAR(255) NULL DEFAULT '',
  phone       VARCHAR(50) NULL DEFAULT '',
  PRIMARY KEY (id),
  KEY sgn_held_obj (id_obj, razdel),
  KEY sgn_held_release (release_at)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;

-- Panels that report over IP in the SIA DC-09 format, one row per account number with the
-- receiver and line numbers it reports with. aes_key: 32, 48 or 64 hexadecimal digits
-- (AES-128/192/256), empty for none; encrypted = 1: messages in clear are refused.
-- supervision: seconds without any message after which a supervision alarm is stored (0: none).
-- The receiving server keeps the rest: d_online (last message), sv_alarm (alarm raised and not yet
-- restored), and last_seq/last_digest/last_stored, the last stored message, for repeats.
CREATE TABLE IF NOT EXISTS dc09_accounts (
  id          INTEGER NOT NULL AUTO_INCREMENT,
  account     VARCHAR(16) NOT NULL,
  receiver    INTEGER NOT NULL DEFAULT 0,
  line        INTEGER NOT NULL DEFAULT 0,
  id_obj      INTEGER NOT NULL,
  aes_key     VARCHAR(64) NULL DEFAULT '',
  encrypted   INTEGER NOT NULL DEFAULT 0,
  supervision INTEGER NOT NULL DEFAULT 0,
  comment     VARCHAR(255) NULL DEFAULT '',
  d_online    DATETIME NULL,
  sv_alarm    INTEGER NOT NULL DEFAULT 0,
  last_seq    INTEGER NULL,
  last_digest VARCHAR(40) NULL,
  last_stored DATETIME NULL,
  PRIMARY KEY (id),
  UNIQUE KEY dc09_account_line (account, receiver, line),
  KEY dc09_supervision (supervision, sv_alarm)
) ENGINE=InnoDB DEFAULT CHARSET cp1251;
