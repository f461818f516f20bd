/*
 * Checks the schema scripts in GX_SCHEMA_DIR against the suite's database. Running them again must
 * keep existing rows and local edits. Every table and column in expectedColumns must exist, with
 * the table name matching exactly and the column name in any case. Fixed service rows and two
 * column lengths must be present, and a full event row must store and read back. The expected
 * lists are built with words() and numbered(). One event list serves both sgn and arc, and one
 * dovuz list serves the three dovuz tables, so a column added to a shared list is required in each
 * of its tables.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include "shared/db/schema.h"
#include "tests/support/testdb.h"

namespace {

// "s1".."s42" and the like.
QStringList numbered(const char* prefix, int from, int to) {
  // Both ends are included, so numbered("s", 1, 42) gives 42 names; from greater than to gives an
  // empty list.
  QStringList names;
  for (int i = from; i <= to; ++i) names << QString::fromLatin1(prefix) + QString::number(i);
  return names;
}

QStringList words(const char* text) {
  // SkipEmptyParts drops empty pieces, so doubled spaces or a space at the join of two string
  // literals add no empty column name.
  return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// One expected table and the columns it must have.
struct TableColumns {
  QString table;  // exact: table names are case-sensitive on this server
  // Compared in lower case on both sides, so "RECEIVERN" and "receivern" both match.
  QStringList columns;
};

// Every table and column the programs rely on.
std::vector<TableColumns> expectedColumns() {
  // Columns of the event tables: sgn uses this list as it is, and arc adds id_sgn.
  const QStringList event = words(
      "id id_mes id_obj sdate real_date phone prim id_pr str1 str2 id_ppl id_zon zona razdel comn rid "
      "RECEIVERN LINEN xuser id_calltype areset1 comment1 id_atype id_alarm02 areset2 comment2 "
      "id_alarmres areset3 comment3 uid ID_SENDED");
  // Shared by dovuz_queued, dovuz_delivered and dovuz_failed; the last two add their result
  // columns.
  const QStringList dovuz = words(
      "id event_guid event_type event_time source_guid config_status who_guid event_info event_card "
      "gateway_id sgn_id automatic created_at");
  // Table names are written in their exact case, such as CNORD and RECORDS. Because of that, the
  // test can also check that the lower-case forms are absent.
  return {
      {QStringLiteral("obj"),
       words("id obj id_objgr id_obs id_pic d1 d2 d3 d4 d5 d6 d_online online GPRS_TTW "
             "id_sms1 id_sms2 id_sms3 i9 i11 i12 i17 spd course id_cnt control_group opr_count id_avt "
             "atest_state error_220v max_idle_time id_gps id_visible id_history id_sld id_v1 id_v2 period "
             "lat lon point_date FIX_GPS inetPassword dts branch ts guid dovuz_gateway_id dovuz_messages_mask") +
           numbered("s", 1, 42) + numbered("i", 1, 8)},
      {QStringLiteral("objgr"), words("id owner text")},
      {QStringLiteral("zon"), words("id id_obj id_key zon s1 i1 id_pic")},
      {QStringLiteral("zone"), words("id_obj n_razdel n state alarm_id reset_id")},
      {QStringLiteral("razdel"), words("id id_obj n razdel state state_change_time id_pic schedule_id")},
      {QStringLiteral("ppl"), words("id id_obj id_key ppl") + numbered("s", 1, 9)},
      {QStringLiteral("mgr"), words("id mgr id_pic")},
      {QStringLiteral("pgr"), words("id pgr id_pic")},
      {QStringLiteral("mgr_on_obj"), words("id id_obj id_mgr id_pic")},
      {QStringLiteral("pgr_on_obj"), words("id id_obj id_pgr id_pic")},
      {QStringLiteral("dts_info"), words("id id_obj zone_num num inst post name phone")},
      {QStringLiteral("zone_sign"), words("id name")},
      {QStringLiteral("object_last_state"), words("id_obj state")},
      {QStringLiteral("object_signal_level"), words("id object_id level")},
      {QStringLiteral("sgn"), event},
      {QStringLiteral("arc"), event + words("id_sgn")},
      {QStringLiteral("alarms"), words("id sgn_id object_id")},
      {QStringLiteral("mes"), words("id mes id_mesgrp id_show ID_GEN ID_CONVERT i1 i2 dovuz_code")},
      {QStringLiteral("sia"), words("sia id_mes")},
      {QStringLiteral("dc09_accounts"),
       words("id account receiver line id_obj aes_key encrypted supervision comment d_online sv_alarm last_seq "
             "last_digest last_stored")},
      {QStringLiteral("CNORD"), words("ContactId CNord")},
      {QStringLiteral("calltype"), words("id calltype")},
      {QStringLiteral("atype"), words("id atype id_send")},
      {QStringLiteral("alarm02"), words("id alarm02")},
      {QStringLiteral("alarmresult"), words("id alarmresult id_send")},
      {QStringLiteral("suser"), words("id owner text xcount picture spassword")},
      {QStringLiteral("suser_on_objgr"), words("id id_suser id_objgr")},
      {QStringLiteral("web_users"),
       words("id username pass admin events ctrl can_change_conf can_see_alert can_see_all_obj "
             "can_hear_alert recover_alarm lang_id last_query")},
      {QStringLiteral("web_users_on_objs"), words("id id_user id_obj")},
      {QStringLiteral("smsout"), words("id alarm_time d1 d2 sms phone id_send xuser sendcount object_id zone_num")},
      {QStringLiteral("cmdout"), words("id_obj cdate cmd i1 sended")},
      {QStringLiteral("opr"), words("id id_rez xdate xuser gsm_phone ceer id_obj comn")},
      {QStringLiteral("RECORDS"),
       words("ID ID_OBJ REC_DATE RID REC_TYPE LAT LON SPD POWER AN1 AN2 CAR_POWER") + numbered("D", 1, 6)},
      {QStringLiteral("arm_schedules"),
       words("id object_id name mode max_disarm_time alarm_messages long_arm_start long_arm_stop matrix deleted")},
      {QStringLiteral("arming_history"), words("id object_id part_num armed from to message_id")},
      {QStringLiteral("pr"), words("id pr id_pic")},
      {QStringLiteral("object_journal"), words("id object_id record_type comment user_id arc_id store_date")},
      {QStringLiteral("reminders"),
       words("id journal_event_id created_by create_date fire_date cleared cleared_by clear_date")},
      {QStringLiteral("dovuz_gateways"), words("id name host port description cert root_cert key deleted")},
      {QStringLiteral("dovuz_queued"), dovuz},
      {QStringLiteral("dovuz_delivered"), dovuz + words("result_code delivered_at")},
      {QStringLiteral("dovuz_failed"), dovuz + words("result_code")},
  };
}

class SchemaTest : public ::testing::Test {
 protected:
  // Unlike the other suites, this one uses TestDatabase's default second argument.
  static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("schema")); }
  static void TearDownTestSuite() { delete db; }
  void SetUp() override { ASSERT_TRUE(db->ok()) << db->error().toStdString(); }
  static TestDatabase* db;
};
TestDatabase* SchemaTest::db = nullptr;

TEST_F(SchemaTest, ScriptsRunAgainOnAnExistingDatabaseWithoutHarm) {
  // The fixture applied them once; a second (and third) run must neither fail nor add rows.
  const QString countAll = QStringLiteral(
      "select (select count(*) from obj) + (select count(*) from mes) + (select count(*) from suser) + "
      "(select count(*) from ppl) + (select count(*) from zon) + (select count(*) from mgr)");
  // One sum across six tables: any row a rerun added to one of them changes the total.
  const qint64 before = db->scalar(countAll);
  // Edits one service row, so a script that rewrote existing rows would show it as the text
  // reverting.
  ASSERT_TRUE(db->conn().exec(QStringLiteral("update mes set mes = 'changed here' where id = 999610")));
  for (int run = 0; run < 2; ++run) {
    // Two more runs on the same connection; each must report ok, with its text as the failure
    // message.
    const TResult r = ApplySchemaFolder(db->conn(), QStringLiteral(GX_SCHEMA_DIR));
    ASSERT_TRUE(r.ok()) << r.text().toStdString();
  }
  EXPECT_EQ(db->scalar(countAll), before);
  TIterator it = db->conn().select(QStringLiteral("select mes from mes where id = 999610"));
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.getString(QStringLiteral("mes")), QStringLiteral("changed here"));  // kept, not reset
}

TEST_F(SchemaTest, EveryTableAndColumnTheProgramsUseExists) {
  // Keys are exact table names; the column sets hold lower-cased names to match the
  // case-insensitive check below.
  QHash<QString, QSet<QString>> present;  // table (exact) -> columns (lower case)
  // Filtering by db->name() keeps tables of other test databases on the same server out of the
  // set.
  TIterator it = db->conn().select(
      QStringLiteral("select table_name t, column_name c from information_schema.columns where table_schema = :db"),
      {{QStringLiteral("db"), db->name()}});
  while (it.next())
    present[it.getString(QStringLiteral("t"))].insert(it.getString(QStringLiteral("c")).toLower());
  // With no rows at all, every table would be reported missing; this assert gives one clear
  // failure instead.
  ASSERT_FALSE(present.isEmpty());

  // Gathers every gap before checking, so a single failure message lists them all.
  QStringList missing;
  for (const TableColumns& t : expectedColumns()) {
    // A missing table is reported once, and its columns are skipped rather than each reported.
    if (!present.contains(t.table)) {
      missing << QStringLiteral("table ") + t.table;
      continue;
    }
    for (const QString& column : t.columns)
      if (!present[t.table].contains(column.toLower())) missing << t.table + QLatin1Char('.') + column;
  }
  EXPECT_TRUE(missing.isEmpty()) << "missing: " << missing.join(QStringLiteral(", ")).toStdString();

  // The history lives in one combined table; its four-table form does not exist here.
  for (const char* gone : {"GPS", "INOUT", "ANALOG", "gps", "records", "cnord"})
    EXPECT_FALSE(present.contains(QString::fromLatin1(gone))) << gone;
}

TEST_F(SchemaTest, ServiceRowsAndFixedColumnSizesAreThere) {
  struct Case {
    const char* sql;
    qint64 expected;
  };
  // Each expected count equals the number of ids listed: for example, obj must hold -1, 0 and
  // 9999, giving 3. The last two rows check that username and pass are exactly 50 characters long.
  const Case kCases[] = {
      {"select count(*) from obj where id in (-1, 0, 9999)", 3},
      {"select count(*) from ppl where id = -1", 1},
      {"select count(*) from zon where id = -1", 1},
      {"select count(*) from mgr where id in (1, 2)", 2},
      {"select count(*) from pgr where id in (1, 2)", 2},
      {"select count(*) from suser where id in (0, 1)", 2},
      {"select count(*) from mes where id = 999610", 1},
      {"select character_maximum_length from information_schema.columns "
       "where table_schema = database() and table_name = 'web_users' and column_name = 'username'", 50},
      {"select character_maximum_length from information_schema.columns "
       "where table_schema = database() and table_name = 'web_users' and column_name = 'pass'", 50},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.sql);
    // scalar returns the first value of the query as qint64, which covers both the counts and
    // character_maximum_length.
    EXPECT_EQ(db->scalar(QString::fromLatin1(c.sql)), c.expected);
  }
}

// A whole event row goes in as the receiving server writes it, with cp1251 text.
TEST_F(SchemaTest, AnEventRowStoresEveryColumnTheIntakeFills) {
  TDBConnection& c = db->conn();
  const QDateTime when(QDate(2026, 3, 1), QTime(23, 59, 58));
  // sdate comes from now(), and the other values are fixed so they can be checked. id_ppl and
  // id_zon are -1, matching the ppl and zon service rows with id -1.
  ASSERT_TRUE(c.exec(
      QStringLiteral("insert into sgn(id_mes, id_obj, sdate, real_date, phone, prim, id_pr, str1, str2, id_ppl, "
                     "id_zon, zona, razdel, comn, rid, RECEIVERN, LINEN) values(:mes, :obj, now(), :real, :phone, "
                     ":prim, 1, :s1, :s2, -1, -1, 5, 1, :comn, 0, 1, 2)"),
      {{QStringLiteral("mes"), 1101}, {QStringLiteral("obj"), 1234}, {QStringLiteral("real"), when},
       {QStringLiteral("phone"), QStringLiteral("+79001234567")}, {QStringLiteral("prim"), QStringLiteral("Пожар")},
       {QStringLiteral("s1"), QStringLiteral("1234181110010057")}, {QStringLiteral("s2"), QString()},
       {QStringLiteral("comn"), QStringLiteral("COM1")}}))
      << c.lastError().toStdString();
  // lastInsertId is read on the same connection that made the insert, so it names this row.
  TIterator it = c.select(QStringLiteral("select * from sgn where id = :id"), {{QStringLiteral("id"), c.lastInsertId()}});
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.getInt(QStringLiteral("id_mes")), 1101);
  // The time has no milliseconds, so exact equality holds even though datetime keeps whole seconds
  // only.
  EXPECT_EQ(it.getDateTime(QStringLiteral("real_date")), when);
  EXPECT_EQ(it.getString(QStringLiteral("prim")), QStringLiteral("Пожар"));
  EXPECT_EQ(it.getInt(QStringLiteral("LINEN")), 2);
  // uid is left out of the insert, so it must be nullable and default to null.
  EXPECT_TRUE(it.isNull(QStringLiteral("uid")));
}

}  // namespace
