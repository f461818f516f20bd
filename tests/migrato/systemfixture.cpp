/*
 * Creates the test Firebird database used by the migration tests: generators, tables covering each
 * column type, a view, and rows with edge values. FillSystemDatabase must run first, because the
 * helpers that add bulk rows write into tables it creates. Those helpers generate rows server-side
 * with EXECUTE BLOCK loops, so large row counts do not need one statement each.
 */
#include "tests/migrato/systemfixture.h"

#include "tests/shared/firebirdfixture.h"

namespace {

// Generators are created first and two of them are set: SGN_GEN to 500, well above SGN's highest
// ID of 3, and GPS_GEN to 1000. ZONE has a three-column key and no generator. CALLS_LOG has no key
// at all. TYPES holds one column per mapped type.
const QStringList kSchema{
    QStringLiteral("CREATE GENERATOR SGN_GEN"),
    QStringLiteral("SET GENERATOR SGN_GEN TO 500"),
    QStringLiteral("CREATE GENERATOR OPR_GENERATOR"),
    QStringLiteral("SET GENERATOR OPR_GENERATOR TO 10"),
    QStringLiteral("CREATE GENERATOR SUSER_GENERATOR"),
    QStringLiteral("CREATE GENERATOR OBJGR_GEN"),
    QStringLiteral("CREATE GENERATOR ZON_GEN"),
    QStringLiteral("CREATE GENERATOR SMSOUT_GEN"),
    QStringLiteral("CREATE GENERATOR ARC_GEN"),
    QStringLiteral("CREATE GENERATOR GPS_GEN"),
    QStringLiteral("SET GENERATOR GPS_GEN TO 1000"),
    QStringLiteral("CREATE TABLE OBJ (ID INTEGER NOT NULL, OBJ VARCHAR(255), ID_OBJGR INTEGER, ID_OBS INTEGER, "
                   "D1 DATE, D3 DATE, S8 VARCHAR(1024), S17 VARCHAR(50), LAT DOUBLE PRECISION, LON DOUBLE PRECISION, "
                   "CONSTRAINT PK_OBJ PRIMARY KEY (ID))"),
    QStringLiteral("CREATE TABLE OBJGR (ID INTEGER NOT NULL PRIMARY KEY, OWNER INTEGER, TEXT VARCHAR(255))"),
    QStringLiteral("CREATE TABLE SUSER (ID INTEGER NOT NULL PRIMARY KEY, OWNER INTEGER, TEXT VARCHAR(255), SPASSWORD VARCHAR(255))"),
    QStringLiteral("CREATE TABLE SUSER_ON_OBJGR (ID INTEGER NOT NULL PRIMARY KEY, ID_SUSER INTEGER, ID_OBJGR INTEGER)"),
    QStringLiteral("CREATE TABLE MOBILE_ZONE (ID INTEGER NOT NULL PRIMARY KEY, ID_OBJGR INTEGER, NAME VARCHAR(100))"),
    QStringLiteral("CREATE TABLE SGN (ID INTEGER NOT NULL PRIMARY KEY, ID_MES INTEGER, ID_OBJ INTEGER, SDATE DATE, "
                   "REAL_DATE DATE, PRIM VARCHAR(1024), COMN VARCHAR(255), ZONA INTEGER)"),
    QStringLiteral("CREATE TABLE ARC (ID INTEGER NOT NULL PRIMARY KEY, ID_SGN INTEGER, ID_MES INTEGER, ID_OBJ INTEGER, "
                   "SDATE DATE, PRIM VARCHAR(1024))"),
    QStringLiteral("CREATE TABLE SMSOUT (ID INTEGER NOT NULL PRIMARY KEY, D1 DATE, SMS VARCHAR(1024), PHONE VARCHAR(50), ID_SEND INTEGER)"),
    QStringLiteral("CREATE TABLE OPR (ID INTEGER NOT NULL PRIMARY KEY, ID_REZ INTEGER, XDATE DATE, XUSER VARCHAR(255), ID_OBJ INTEGER)"),
    QStringLiteral("CREATE TABLE ZON (ID INTEGER NOT NULL PRIMARY KEY, ID_OBJ INTEGER, ID_KEY INTEGER, ZON VARCHAR(255))"),
    QStringLiteral("CREATE TABLE ZONE (ID_OBJ INTEGER NOT NULL, N_RAZDEL INTEGER NOT NULL, N INTEGER NOT NULL, "
                   "TEXT VARCHAR(100), PRIMARY KEY (ID_OBJ, N_RAZDEL, N))"),
    QStringLiteral("CREATE TABLE CALLS_LOG (PHONE VARCHAR(50), WHEN_AT DATE, NOTE BLOB SUB_TYPE 1)"),
    QStringLiteral("CREATE TABLE TYPES (ID INTEGER NOT NULL PRIMARY KEY, C_SMALL SMALLINT, C_INT INTEGER, C_FLOAT FLOAT, "
                   "C_DOUBLE DOUBLE PRECISION, C_N4 NUMERIC(4,2), C_N9 NUMERIC(9,3), C_N15 NUMERIC(15,2), "
                   "C_D18 DECIMAL(18,4), C_DATE DATE, C_CHAR CHAR(6), C_VARCHAR VARCHAR(40), C_TEXT BLOB SUB_TYPE 1, "
                   "C_BLOB BLOB SUB_TYPE 0, C_BOOL BOOLEAN, C_OCTETS CHAR(4) CHARACTER SET OCTETS)"),
    QStringLiteral("CREATE TABLE RECORDS (ID INTEGER NOT NULL PRIMARY KEY, ID_OBJ INTEGER, REC_DATE DATE, RID INTEGER, REC_TYPE INTEGER)"),
    QStringLiteral("CREATE TABLE GPS (ID INTEGER NOT NULL PRIMARY KEY, LAT DOUBLE PRECISION, LON DOUBLE PRECISION, SPD DOUBLE PRECISION)"),
    QStringLiteral("CREATE TABLE INOUT (ID INTEGER NOT NULL PRIMARY KEY, POWER INTEGER, D1 INTEGER, D2 INTEGER, D3 INTEGER, "
                   "D4 INTEGER, D5 INTEGER, D6 INTEGER)"),
    QStringLiteral("CREATE TABLE ANALOG (ID INTEGER NOT NULL PRIMARY KEY, AN1 INTEGER, AN2 INTEGER, CAR_POWER INTEGER)"),
    QStringLiteral("CREATE VIEW V_OBJ (ID, OBJ) AS SELECT ID, OBJ FROM OBJ"),
};

// The rows carry zero and negative IDs (OBJGR 0, SUSER 0, ZON 0, OBJ -1). Dates fall outside
// 1970–2038, the MySQL TIMESTAMP range. Text holds tabs, CR LF, double quotes and backslashes,
// since `\\` in C++ is one backslash in the SQL. There are also NULLs, two identical keyless
// CALLS_LOG rows, SMALLINT and INTEGER extremes, a TYPES row with only ID set, and gaps in the
// GPS, INOUT and ANALOG IDs.
const QStringList kRows{
    QStringLiteral("INSERT INTO OBJGR VALUES (0, 0, 'Все группы')"),
    QStringLiteral("INSERT INTO OBJGR VALUES (1, 0, 'Город')"),
    QStringLiteral("INSERT INTO OBJGR VALUES (2, 1, 'Район \"Север\"')"),
    QStringLiteral("INSERT INTO OBJ VALUES (1, 'Объект №1', 0, 1, '2001-01-02 03:04:05', '1950-05-06 00:00:00', "
                   "'Подъезд' || ASCII_CHAR(9) || 'со двора' || ASCII_CHAR(13) || ASCII_CHAR(10) || 'Код: 12\\34', "
                   "'79001234567', 59.9375, 30.308611)"),
    QStringLiteral("INSERT INTO OBJ VALUES (2, 'Клиент\\Тест', 2, 2, '2075-12-31 23:59:59', NULL, "
                   "'строка1' || ASCII_CHAR(10) || 'строка2', NULL, NULL, NULL)"),
    QStringLiteral("INSERT INTO OBJ VALUES (9999, 'Сервер', 1, 1, '2020-02-29 12:00:00', NULL, '', '', 0, 0)"),
    QStringLiteral("INSERT INTO OBJ VALUES (-1, 'Нет объекта', 1, 1, NULL, NULL, NULL, NULL, 0, 0)"),
    QStringLiteral("INSERT INTO SUSER VALUES (0, 0, 'Корень', NULL)"),
    QStringLiteral("INSERT INTO SUSER VALUES (1, 0, 'Администратор', 'пароль')"),
    QStringLiteral("INSERT INTO SUSER VALUES (2, 1, 'Оператор Иванов', '')"),
    QStringLiteral("INSERT INTO SUSER_ON_OBJGR VALUES (1, 1, 0)"),
    QStringLiteral("INSERT INTO SUSER_ON_OBJGR VALUES (2, 2, 2)"),
    QStringLiteral("INSERT INTO MOBILE_ZONE VALUES (1, 0, 'Зона А')"),
    QStringLiteral("INSERT INTO MOBILE_ZONE VALUES (2, 1, 'Зона Б')"),
    QStringLiteral("INSERT INTO SGN VALUES (1, 0, 1, '1950-01-01 00:00:01', NULL, 'Тревога' || ASCII_CHAR(9) || 'зона 5', 'ком\\мент', 5)"),
    QStringLiteral("INSERT INTO SGN VALUES (2, 1301, 2, '2075-06-15 08:30:00', '2075-06-15 08:29:58', NULL, NULL, NULL)"),
    QStringLiteral("INSERT INTO SGN VALUES (3, 3441, 1, '2069-12-31 23:59:59', '2070-01-01 00:00:00', 'Снят с охраны', '', 0)"),
    QStringLiteral("INSERT INTO ARC VALUES (1, 1, 0, 1, '1950-01-01 00:00:01', 'Тревога')"),
    QStringLiteral("INSERT INTO ARC VALUES (2, NULL, 1401, 9999, '2024-04-01 10:00:00', 'Сервер запущен')"),
    QStringLiteral("INSERT INTO SMSOUT VALUES (1, '2024-04-01 10:00:00', 'Тревога на объекте №1', '+79001234567', 2)"),
    QStringLiteral("INSERT INTO OPR VALUES (1, 12, '2024-04-01 10:00:00', 'SYSDBA', 1)"),
    QStringLiteral("INSERT INTO ZON VALUES (0, -1, 0, 'Нет зоны')"),
    QStringLiteral("INSERT INTO ZON VALUES (1, 1, 1, 'Вход')"),
    QStringLiteral("INSERT INTO ZON VALUES (2, 1, 2, 'Окно\\кухня')"),
    QStringLiteral("INSERT INTO ZONE VALUES (1, 1, 1, 'Дверь')"),
    QStringLiteral("INSERT INTO ZONE VALUES (1, 1, 2, 'Окно')"),
    QStringLiteral("INSERT INTO ZONE VALUES (2, 1, 1, NULL)"),
    QStringLiteral("INSERT INTO CALLS_LOG VALUES ('+79001234567', '2075-01-01 00:00:00', 'Звонок' || ASCII_CHAR(9) || 'принят\\')"),
    QStringLiteral("INSERT INTO CALLS_LOG VALUES ('+7', NULL, NULL)"),
    QStringLiteral("INSERT INTO CALLS_LOG VALUES ('+7', NULL, NULL)"),
    QStringLiteral("INSERT INTO TYPES VALUES (1, -32768, 2147483647, 1.5, -0.1, -1.05, 0.007, 1234567.89, -2.5, "
                   "'1950-03-04 05:06:07', 'Дом', 'Текст' || ASCII_CHAR(9) || 'с\\табом', 'Примечание ёЁ', "
                   "x'DEADBEEF00', TRUE, x'00FF0A41')"),
    QStringLiteral("INSERT INTO TYPES (ID) VALUES (2)"),
    QStringLiteral("INSERT INTO RECORDS VALUES (1, 1, '2075-01-01 01:01:01', 7, 1)"),
    QStringLiteral("INSERT INTO RECORDS VALUES (2, 1, '1950-02-02 02:02:02', 7, 2)"),
    QStringLiteral("INSERT INTO RECORDS VALUES (3, 2, '2024-03-03 03:03:03', 8, 1)"),
    QStringLiteral("INSERT INTO RECORDS VALUES (4, 2, '2024-04-04 04:04:04', 8, 1)"),
    QStringLiteral("INSERT INTO RECORDS VALUES (5, 2, '2024-05-05 05:05:05', 8, 3)"),
    QStringLiteral("INSERT INTO RECORDS VALUES (6, 2, NULL, 8, 3)"),
    QStringLiteral("INSERT INTO GPS VALUES (1, 59.5, 30.25, 60.5)"),
    QStringLiteral("INSERT INTO GPS VALUES (2, -33.875, 151.2, 0)"),
    QStringLiteral("INSERT INTO GPS VALUES (3, 1, 2, 3)"),
    QStringLiteral("INSERT INTO GPS VALUES (5, 55.75, 37.625, NULL)"),
    QStringLiteral("INSERT INTO INOUT VALUES (1, 12, 1, 0, 1, 0, 1, 0)"),
    QStringLiteral("INSERT INTO INOUT VALUES (2, 11, 0, 0, 0, 0, 0, 1)"),
    QStringLiteral("INSERT INTO INOUT VALUES (4, 10, 1, 1, 1, 1, 1, 1)"),
    QStringLiteral("INSERT INTO INOUT VALUES (5, 9, 0, 1, 0, 1, 0, 1)"),
    QStringLiteral("INSERT INTO ANALOG VALUES (1, 100, 200, 13)"),
    QStringLiteral("INSERT INTO ANALOG VALUES (2, 101, 201, 14)"),
    QStringLiteral("INSERT INTO ANALOG VALUES (5, 102, 202, 15)"),
    QStringLiteral("INSERT INTO ANALOG VALUES (6, 103, 203, 16)"),
};

}  // namespace

// Schema runs before rows. If the schema fails, the short-circuit skips the rows and the engine's
// error is reported.
bool FillSystemDatabase(TestFirebirdDatabase& fb, QString* error) {
  if (!fb.run(kSchema) || !fb.run(kRows)) {
    if (error) *error = fb.error();
    return false;
  }
  return true;
}

// The table name is spliced into the SQL unquoted. In the second statement, the first arg fills %1
// with the table and the second fills %2 with the row count. For I = 10, ID_MES is 1301 + 3 =
// 1304, ID_OBJ is 11, SDATE is 2024-01-01 00:00:10 (I/86400.0 days), ZONA is 10 and LAT is 0.01.
bool AddBigTable(TestFirebirdDatabase& fb, const QString& table, int rows, QString* error) {
  const QStringList sql{
      QStringLiteral("CREATE TABLE %1 (ID INTEGER NOT NULL PRIMARY KEY, ID_MES INTEGER, ID_OBJ INTEGER, SDATE DATE, "
                     "PRIM VARCHAR(255), COMN VARCHAR(64), ZONA INTEGER, LAT DOUBLE PRECISION)").arg(table),
      QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %2) DO BEGIN "
                     "INSERT INTO %1 VALUES (:I, 1301 + MOD(:I, 7), MOD(:I, 500) + 1, "
                     "CAST('2024-01-01 00:00:00' AS TIMESTAMP) + :I / 86400.0, "
                     "'Тревога' || ASCII_CHAR(9) || 'зона ' || :I || ' \\ ок', 'оператор ' || MOD(:I, 13), MOD(:I, 32), "
                     ":I / 1000.0); I = I + 1; END END").arg(table).arg(rows)};
  // CREATE runs before the block, so the inserts find their table. A failure stops the list and
  // reports the engine's error.
  if (!fb.run(sql)) {
    if (error) *error = fb.error();
    return false;
  }
  return true;
}

bool AddBigHistory(TestFirebirdDatabase& fb, int records, QString* error) {
  const QStringList sql{
      QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
                     "INSERT INTO RECORDS VALUES (:I + 100, MOD(:I, 300) + 1, CAST('2024-01-01 00:00:00' AS TIMESTAMP) + :I / 86400.0, "
                     "MOD(:I, 5), MOD(:I, 3)); "
                     "IF (MOD(:I, 10) <> 0) THEN INSERT INTO GPS VALUES (:I + 100, 59 + :I / 1000000.0, 30.5, MOD(:I, 90)); "
                     "INSERT INTO INOUT VALUES (:I + 100, 12, 1, 0, 1, 0, 1, 0); "
                     "IF (MOD(:I, 7) <> 0) THEN INSERT INTO ANALOG VALUES (:I + 100, :I, 200, 13); "
                     "I = I + 1; END END").arg(records)};
  // The inserts depend on RECORDS, GPS, INOUT and ANALOG, so this fails unless FillSystemDatabase
  // has already run on this database.
  if (!fb.run(sql)) {
    if (error) *error = fb.error();
    return false;
  }
  return true;
}
