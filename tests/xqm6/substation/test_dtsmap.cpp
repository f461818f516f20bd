/*
 * Builds the map of substation power lines from obj rows and checks what it contains and how each
 * substation is coloured. LoadDtsMap groups substations first by the dts column and then by
 * branch. Rows with an empty, blank or null dts or branch, the server row 9999 and the row -1 are
 * all left out. Colour, lock and mains failure come from partition 1 and its zones; LoadDtsScheme
 * loads a single dts picked by its name.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"
#include "tests/support/testdb.h"
#include "xqm6/map/mapstate.h"
#include "xqm6/substation/dtsmap.h"

namespace {

// Shared by all tests of the suite; it is created and deleted in the suite hooks.
TestDatabase* db = nullptr;

class DtsMapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new TestDatabase("xqm6dtsmap"); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    TDBConnection& c = db->conn();
    for (const char* t : {"zone", "razdel"}) ASSERT_TRUE(c.exec(QStringLiteral("delete from ") + QLatin1String(t)));
    // Keeps ids <= 0 and 9999 here; the next two statements replace them with rows whose columns
    // would otherwise match.
    ASSERT_TRUE(c.exec("delete from obj where id > 0 and id <> 9999"));
    // РТП "Север": line "В1" with three substations, line "В2" with one; РТП "Юг": one line.
    ASSERT_TRUE(c.exec("insert into obj (id, obj, dts, branch, ts, error_220v) values "
                       "(1, 'a', 'Север', 'В1', 'ТП-1', 0), (2, 'b', 'Север', 'В1', 'ТП-2', 1),"
                       "(3, 'c', 'Север', 'В1', 'ТП-3', 0), (4, 'd', 'Север', 'В2', 'ТП-4', null),"
                       "(5, 'e', 'Юг', 'В7', 'ТП-5', 0),"
                       "(6, 'f', '', 'В1', 'ТП-6', 0), (7, 'g', 'Север', '   ', 'ТП-7', 0), (8, 'h', null, null, 'ТП-8', 0)"));
    // The server's own row and "no object" never show, whatever their columns say.
    ASSERT_TRUE(c.exec("delete from obj where id in (-1, 9999)"));
    // Both rows carry a valid dts, line and substation, so only their ids can keep them off the
    // map.
    ASSERT_TRUE(c.exec("insert into obj (id, obj, dts, branch, ts) values (9999, 'server', 'Север', 'В1', 'ТП-сервер'),"
                       "(-1, 'none', 'Север', 'В1', 'ТП-никто')")) << c.lastError().toStdString();
    // 1: disarmed; 2: armed and quiet; 3: armed, zone 2 with state 2 and both ids (alarm);
    // 4: no partition 1 although a zone is in alarm; 5: partition 1 in state 4.
    ASSERT_TRUE(c.exec("insert into razdel (id_obj, n, state) values (1, 1, 1), (2, 1, 3), (2, 2, 1), (3, 1, 3),"
                       "(4, 2, 3), (5, 1, 4)"));
    ASSERT_TRUE(c.exec("insert into zone (id_obj, n_razdel, n, state, alarm_id, reset_id) values "
                       "(2, 1, 1, 3, 10, 20), (2, 2, 1, 3, null, null), (3, 1, 1, 3, 10, 20), (3, 1, 2, 2, 30, 40),"
                       "(4, 2, 1, 1, null, null)"));
  }
};

// Flattens the map into "dts/line:substation,..." texts, one per line, so a whole map can be
// compared at once.
QStringList names(const QVector<TDts>& map) {
  QStringList out;
  for (const TDts& d : map)
    for (const TDtsLine& l : d.lines) {
      QStringList subs;
      for (const TDtsSubstation& s : l.substations) subs << s.name;
      out << d.name + "/" + l.name + ":" + subs.join(",");
    }
  return out;
}

TEST_F(DtsMapTest, EveryDtsWithItsLinesAndNoObjectWithoutDtsOrLine) {
  QVector<TDts> map;
  ASSERT_TRUE(LoadDtsMap(db->conn(), &map));
  EXPECT_EQ(names(map), (QStringList{"Север/В1:ТП-1,ТП-2,ТП-3", "Север/В2:ТП-4", "Юг/В7:ТП-5"}));
}

TEST_F(DtsMapTest, SubstationColoursFollowPartitionOneAndTheZones) {
  QVector<TDts> map;
  ASSERT_TRUE(LoadDtsMap(db->conn(), &map));
  struct Case {
    int id;
    int color;
    bool lock;
    bool lightning;
  };
  // Object 2 is armed and has error_220v = 1, hence the mains failure. Object 3 has zone 2 in
  // state 2 with both ids. Object 4's alarm lies in partition 2 only, and object 5's partition 1
  // is in state 4.
  const Case kCases[] = {
      {1, kMapDisarmed, false, false},
      {2, kMapArmed, true, true},
      {3, kMapAlarm, true, false},      // armed, a zone in state 2 with both ids
      {4, kMapNoEvents, false, false},  // no partition 1: its zone's alarm does not count
      {5, kMapNoEvents, false, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.id);
    const TDtsSubstation* found = nullptr;
    for (const TDts& d : map)
      for (const TDtsLine& l : d.lines)
        for (const TDtsSubstation& s : l.substations)
          if (s.id == c.id) found = &s;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->colorIndex(), c.color);
    EXPECT_EQ(found->armed(), c.lock);
    EXPECT_EQ(found->mainsFailure, c.lightning);
  }
}

TEST_F(DtsMapTest, TwoSubstationsOfOneNameOnALineStayTwo) {
  // Renaming 2 to "ТП-1" shows substations are not merged by name: ids 1 and 2 stay separate and
  // sum to 3.
  ASSERT_TRUE(db->conn().exec("update obj set ts = 'ТП-1' where id = 2"));
  QVector<TDts> map;
  ASSERT_TRUE(LoadDtsMap(db->conn(), &map));
  ASSERT_EQ(map.value(0).lines.value(0).substations.size(), 3);
  EXPECT_EQ(map[0].lines[0].substations[0].id + map[0].lines[0].substations[1].id, 3);
}

TEST_F(DtsMapTest, OneDtsByNameBoundAsAValue) {
  QVector<TDts> map;
  ASSERT_TRUE(LoadDtsScheme(db->conn(), "Юг", &map));
  EXPECT_EQ(names(map), QStringList{"Юг/В7:ТП-5"});
  // The name is bound as a value, so the quoted "or" text matches no dts, and an empty name
  // matches none either.
  ASSERT_TRUE(LoadDtsScheme(db->conn(), "Юг' or '1'='1", &map));
  EXPECT_TRUE(map.isEmpty());
  ASSERT_TRUE(LoadDtsScheme(db->conn(), "", &map));
  EXPECT_TRUE(map.isEmpty());
}

}  // namespace
