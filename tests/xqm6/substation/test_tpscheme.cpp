/*
 * Loads the scheme of one substation: its output boxes and its consumers, read from zon and
 * coloured by the rows of zone. The zone sign picks the place: in these cases signs 3, 4, 6 and 8
 * fill boxes 0, 1, 3 and 5, and sign 9 makes a consumer. The caption and colour helpers then turn
 * each loaded point into the text and colour index shown.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"
#include "tests/support/testdb.h"
#include "xqm6/map/mapstate.h"
#include "xqm6/substation/tpscheme.h"

namespace {

TestDatabase* db = nullptr;

class TpSchemeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new TestDatabase("xqm6tpscheme"); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    TDBConnection& c = db->conn();
    // Empties the three tables and recreates objects 5 and 6, so each test controls every row.
    for (const char* t : {"zone", "zon", "dts_info"}) ASSERT_TRUE(c.exec(QStringLiteral("delete from ") + QLatin1String(t)));
    ASSERT_TRUE(c.exec("delete from obj where id in (5, 6)"));
    ASSERT_TRUE(c.exec("insert into obj (id, obj, dts, branch, ts) values (5, 'a', 'Р', 'В', 'Т'), (6, 'b', 'Р', 'В', 'Т2')"));
  }
};

TEST_F(TpSchemeTest, OutputsAndConsumersWithTheirStates) {
  TDBConnection& c = db->conn();
  // Signs 1 and null are neither outputs nor consumers. Zones 6 to 8 with sign 9 become the three
  // consumers.
  ASSERT_TRUE(c.exec("insert into zon (id_obj, id_key, zon, i1) values "
                     "(5, 1, 'Ввод 1', 3), (5, 2, '  ', 4), (5, 3, 'Авт', 8), (5, 4, 'Охрана', 1), (5, 5, 'Без признака', null),"
                     "(5, 6, 'Школа', 9), (5, 7, '', 9), (5, 8, 'Больница', 9)"));
  // Zone 1 quiet; zone 3 in alarm; consumer 6 reported by two partitions, one in alarm; 7 unknown; 8 quiet.
  ASSERT_TRUE(c.exec("insert into zone (id_obj, n_razdel, n, state, alarm_id, reset_id) values "
                     "(5, 1, 1, 3, 1, 2), (5, 1, 3, 1, null, null), (5, 1, 6, 3, 1, 2), (5, 2, 6, 3, 5, 2),"
                     "(5, 1, 8, 3, null, null)"));
  TTpScheme s;
  ASSERT_TRUE(LoadTpScheme(c, 5, &s));
  EXPECT_TRUE(s.hasRows);
  struct Out {
    int box;
    bool present;
    QString text;
    int color;
  };
  // A box gets "name, №key", and a blank name leaves its text empty. Boxes with no zone stay
  // absent, with no events.
  const Out kOutputs[] = {
      {0, true, "Ввод 1, №1", kMapZoneQuiet}, {1, true, "", kMapZoneQuiet},  // blank name, unknown state: c7
      {2, false, "", kMapNoEvents},           {3, false, "", kMapNoEvents},
      {4, false, "", kMapNoEvents},           {5, true, "Авт, №3", kMapAlarm},
  };
  for (const Out& o : kOutputs) {
    SCOPED_TRACE(o.box);
    EXPECT_EQ(s.outputs[o.box].present, o.present);
    EXPECT_EQ(s.outputs[o.box].text, o.text);
    EXPECT_EQ(OutputColorIndex(s.outputs[o.box]), o.color);
  }
  ASSERT_EQ(s.consumers.size(), 3);  // zone 6 once, though two partitions report it
  EXPECT_EQ(ConsumerCaption(s.consumers[0]), "Потребитель (Школа, №6)");
  // Consumer 6 is quiet in partition 1 but in alarm in partition 2 (alarm 5, reset 2), and the
  // worse state wins.
  EXPECT_EQ(ConsumerColorIndex(s.consumers[0]), kMapAlarm);
  // An empty name leaves only the bare word in the caption; zone 7 has no zone rows, hence no
  // events.
  EXPECT_EQ(ConsumerCaption(s.consumers[1]), "Потребитель");
  EXPECT_EQ(ConsumerColorIndex(s.consumers[1]), kMapNoEvents);
  EXPECT_EQ(ConsumerColorIndex(s.consumers[2]), kMapZoneQuiet);
}

TEST_F(TpSchemeTest, SchemeWithoutConsumersOrZones) {
  ASSERT_TRUE(db->conn().exec("insert into zon (id_obj, id_key, zon, i1) values (5, 1, 'Ввод', 6)"));
  TTpScheme s;
  ASSERT_TRUE(LoadTpScheme(db->conn(), 5, &s));
  EXPECT_TRUE(s.hasRows);
  EXPECT_TRUE(s.consumers.isEmpty());
  EXPECT_EQ(s.outputs[3].text, "Ввод, №1");
  // Loading object 6, which has no zon rows, into the same struct leaves hasRows false and every
  // box with no events.
  ASSERT_TRUE(LoadTpScheme(db->conn(), 6, &s));
  EXPECT_FALSE(s.hasRows);
  EXPECT_TRUE(s.consumers.isEmpty());
  for (const TTpPoint& p : s.outputs) EXPECT_EQ(OutputColorIndex(p), kMapNoEvents);
}

}  // namespace
