// The object map read from a real database: objects and partitions as the squares show them,
// alarms that last until their reset, restricted users, the latest event from the live and the
// archive table, the commands written to cmdout and the on-line count.
#include <gtest/gtest.h>

#include "xqm6/core/xqmuser.h"
#include "xqm6/map/mapevents.h"
#include "xqm6/map/objectmap.h"
#include "tests/support/testdb.h"

namespace {

// Each test gets its own "objectmap" database seeded with four objects. 101 has no partitions, 102
// has partitions 1 and 2, 103 has its own row for partition 0, and 104 is not serviced.
class ObjectMapTest : public ::testing::Test {
 protected:
  // Runs once before any fixture is built, so the flag is already set when each TestDatabase
  // member is constructed.
  static void SetUpTestSuite() { MySQLMode = true; }
  void SetUp() override {
    // A database that failed to open stops the test here, before any seed statement runs.
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    for (const char* sql : {
             // 101: no partitions; 102: partitions 1 and 2, zone alarm 120 not yet reset (119);
             // 103: a partition 0 of its own, idle 250 h of 24 allowed; 104: not serviced.
             "insert into obj (id, obj, online, s30, id_obs, d5, max_idle_time, error_220v) values "
             "(101, 'Аптека', 1, 'VST 10.000.007', 1, now(), 0, 1), "
             "(102, 'Склад', 0, 'VST 10.000.006', 1, date_sub(now(), interval 2 minute), 0, 0), "
             "(103, 'Гараж', 1, '', null, date_sub(now(), interval 250 hour), 24, null), "
             "(104, 'Киоск', 0, '', 0, date_sub(now(), interval 30 second), 0, 0)",
             "insert into object_last_state (id_obj, state) values (101, 3), (102, 1)",
             "insert into razdel (id_obj, n, razdel, state) values (102, 1, 'Зал', 3), (102, 2, 'Склад', 1), "
             "(103, 0, 'нулевой', 3)",
             "insert into zone (id_obj, n_razdel, n, state, alarm_id, reset_id) values "
             "(102, 1, 1, 0, 120, 119), (102, 2, 1, 0, 50, 50), (103, 0, 0, 1, null, null)",
         })
      ASSERT_TRUE(db.conn().exec(QString::fromUtf8(sql))) << sql << db.conn().lastError().toStdString();
    // This user sees every object, so load is not filtered by web_users_on_objs.
    everything.can_see_all_obj = true;
  }
  TestDatabase db{"objectmap"};
  TXqmUser everything;
};

TEST_F(ObjectMapTest, ObjectsAndPartitionsAsTheSquaresShowThem) {
  TObjectMap map;
  // The current time is what the idle hours of object 103 (d5 250 h ago) are measured against.
  ASSERT_TRUE(map.load(db.conn(), everything, QDateTime::currentDateTime()));
  ASSERT_EQ(map.objects().size(), 4);
  const TObjMapRec* pharmacy = map.object(101);
  ASSERT_TRUE(pharmacy);
  // Object state 3 in object_last_state maps to Armed, and 102's state 1 maps to Disarmed on the
  // line below.
  EXPECT_EQ(pharmacy->arm, TArmState::Armed);
  // The three flags come from online = 1, error_220v = 1 and id_obs = 1.
  EXPECT_TRUE(pharmacy->online && pharmacy->mainsFailure && pharmacy->serviced);
  EXPECT_FALSE(pharmacy->inAlarm);
  EXPECT_TRUE(map.object(102)->inAlarm) << "alarm 120 is not reset by 119";
  EXPECT_EQ(map.object(102)->arm, TArmState::Disarmed);
  const TObjMapRec* garage = map.object(103);
  EXPECT_TRUE(garage->serviced) << "id_obs null counts as serviced";
  // d5 is 250 h old against max_idle_time 24, so the object is idle and idleHours shows the full
  // 250.
  EXPECT_TRUE(garage->idle);
  EXPECT_EQ(garage->idleHours, 250);
  EXPECT_FALSE(garage->inAlarm) << "zone 0 of the system partition is no alarm by its state";
  // id_obs 0 means not serviced, unlike 1 (object 101) and null (object 103).
  EXPECT_FALSE(map.object(104)->serviced);

  // Each partition is encoded as object/number, with "!" appended when it is in alarm and "s" when
  // it is the system partition.
  QStringList seen;
  for (const TObjPartRec& p : map.partitions())
    seen << QStringLiteral("%1/%2%3%4").arg(p.objectId).arg(p.number).arg(p.inAlarm ? "!" : "").arg(p.system() ? "s" : "");
  // Objects without razdel rows (101 and 104) get a partition 0 marked as system. Only 102/1 is in
  // alarm, because its zone has alarm 120 but reset 119. The zone of partition 2, with both values
  // at 50, is not in alarm. The list is ordered by object, then by number.
  EXPECT_EQ(seen, QStringList({"101/0s", "102/0s", "102/1!", "102/2", "103/0s", "104/0s"}));
  // Entry 4 is 103/0. The name 'нулевой' from its table row is replaced by the system name.
  EXPECT_EQ(map.partitions().at(4).name, kSystemPartitionName) << "a partition 0 of the table is the system one";
  // The razdel state 3 of that row gives Armed, even though 103 has no object_last_state row.
  EXPECT_EQ(map.partitions().at(4).arm, TArmState::Armed);

  // The reset with the alarm's id ends the alarm.
  ASSERT_TRUE(db.conn().exec("update zone set reset_id = 120 where id_obj = 102 and n_razdel = 1"));
  // Loading again on the same map picks up the changed reset_id, so 102 is no longer in alarm.
  ASSERT_TRUE(map.load(db.conn(), everything, QDateTime::currentDateTime()));
  EXPECT_FALSE(map.object(102)->inAlarm);
}

// User 7 lacks can_see_all_obj, so only objects linked to that user in web_users_on_objs are
// loaded.
TEST_F(ObjectMapTest, RestrictedUsersSeeTheirObjectsOnly) {
  TXqmUser restricted;
  restricted.id = 7;
  TObjectMap map;
  ASSERT_TRUE(map.load(db.conn(), restricted, QDateTime::currentDateTime()));
  // With no link rows yet, nothing is loaded, not even the system partitions.
  EXPECT_TRUE(map.objects().isEmpty());
  EXPECT_TRUE(map.partitions().isEmpty());
  // Object 999 has no obj row and user 8's link belongs to someone else, so only 102 can appear.
  ASSERT_TRUE(db.conn().exec("insert into web_users_on_objs (id_user, id_obj) values (7, 102), (7, 999), (8, 101)"));
  ASSERT_TRUE(map.load(db.conn(), restricted, QDateTime::currentDateTime()));
  ASSERT_EQ(map.objects().size(), 1);
  EXPECT_EQ(map.objects().first().id, 102);
  // The three partitions of 102 are the system 0 plus 1 and 2, as in the list of the first test.
  EXPECT_EQ(map.partitions().size(), 3);
}

TEST_F(ObjectMapTest, LatestEventComesFromTheNewerTable) {
  // The upsert makes sure message 91301 exists with known colours whatever the seed holds. The
  // value 255 in i1 comes back as the background.
  ASSERT_TRUE(db.conn().exec("insert into mes (id, mes, i1, i2) values (91301, 'Тревога', 255, 16777215) "
                             "on duplicate key update mes = values(mes), i1 = values(i1), i2 = values(i2)"));
  ASSERT_TRUE(db.conn().exec("insert into arc (id_sgn, id_obj, id_mes, sdate, razdel, zona) values "
                             "(500, 102, 91301, '2026-12-01 10:00:00', 1, 4)"));
  TMapEvent e;
  // Partition -1 means any partition of the object.
  ASSERT_TRUE(LatestMapEvent(db.conn(), 102, -1, &e));
  ASSERT_TRUE(e.found);
  // The format is date and time, the object id padded to four digits in brackets, the message
  // text, then the partition and zone.
  EXPECT_EQ(e.text(), "01.12.2026 10:00:00 [0102] Тревога (раздел: 1, зона 4)");
  EXPECT_EQ(e.background, 255);
  ASSERT_TRUE(db.conn().exec("insert into sgn (id, id_obj, id_mes, sdate, razdel, zona) values "
                             "(400, 102, 91301, '2026-12-02 10:00:00', 2, 1)"));
  ASSERT_TRUE(LatestMapEvent(db.conn(), 102, -1, &e));
  // The newest event is chosen by id, not by date: archive id 500 beats live id 400 even though
  // its date is a day earlier.
  EXPECT_TRUE(e.text().startsWith("01.12.2026")) << "the archive's id 500 is newer than the live 400";
  // Filtering on partition 2 leaves only the live row, which was for partition 2.
  ASSERT_TRUE(LatestMapEvent(db.conn(), 102, 2, &e));
  EXPECT_TRUE(e.text().startsWith("02.12.2026")) << "partition 2 has only the live one";
  // Object 101 has no events: the call still succeeds but reports nothing found.
  ASSERT_TRUE(LatestMapEvent(db.conn(), 101, -1, &e));
  EXPECT_FALSE(e.found);
}

TEST_F(ObjectMapTest, CommandsAndOnlineCount) {
  QList<int> parts;
  // Partitions 99 and 98 are added to 102 to show where the range of commanded partitions ends.
  ASSERT_TRUE(db.conn().exec("insert into razdel (id_obj, n, razdel, state) values (102, 99, 'x', 3), (102, 98, 'y', 3)"));
  ASSERT_TRUE(CommandPartitions(db.conn(), 102, &parts));
  // Partition 99 is left out and 98 kept, next to 1 and 2, so the commanded range ends at 98.
  EXPECT_EQ(parts, QList<int>({1, 2, 98}));
  ASSERT_TRUE(QueueMapCommand(db.conn(), 102, TMapCommand::Arm, parts));
  // Arm writes one row per partition, with cmd 3, the partition number in i1 and a cdate about 900
  // s ahead. The check allows 890–910 s for the time the test takes.
  EXPECT_EQ(db.scalar("select count(*) from cmdout where id_obj = 102 and cmd = 3 and i1 in (1, 2, 98) and "
                      "cdate between date_add(now(), interval 890 second) and date_add(now(), interval 910 second)"),
            3);

  int online = 0, total = 0;
  ASSERT_TRUE(OnlineCount(db.conn(), &online, &total));
  // The total equals the four seeded objects.
  EXPECT_EQ(total, 4);
  // 104 has online = 0 but was heard 30 s ago and counts as on line. 102, last heard two minutes
  // ago, does not count.
  EXPECT_EQ(online, 3) << "101 and 103 on line, 104 heard 30 s ago (102 two minutes ago)";
}

}  // namespace
