/*
 * Runs the intake database routines against a test database set up by IntakeFixture and checks the
 * rows they leave in sgn, arc, alarms, smsout, obj, arming_history and zone. IntakeDb cases run
 * once per write form: SetUp copies the test parameter into the IntakePlainTransactions global,
 * and the cases call the routines on the fixture's connection with fixed Contact ID texts.
 * IntakeBatch stores a list of events one by one, snapshots the tables as ordered text rows,
 * resets the fixture and replays the same list through AddContactIdsInTransaction, then compares
 * the two snapshots. Globals such as WriteLogs and IntakeAutoCreateObjects are set around single
 * calls and put back so that later cases see their defaults.
 */
#include <QDateTime>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <thread>
#include <vector>

#include "gathex/intake/contactid.h"
#include "gathex/intake/intake.h"
#include "gathex/intake/intakeobjects.h"
#include "gathex/intake/intakepartition.h"
#include "gathex/intake/intakering.h"
#include "gathex/intake/intakesms.h"
#include "gathex/intake/surgardtext.h"
#include "shared/db/dbmanager.h"
#include "shared/log/logger.h"
#include "shared/log/logsettings.h"
#include "tests/support/logfile.h"
#include "tests/gathex/intake/intakefixture.h"

namespace {

// Fixed receive time passed to every store call, so it can be compared exactly with real_date. The
// d5 checks compare against 2020 dates, which shows that d5 is not taken from this value.
const QDateTime kReal(QDate(2007, 1, 1), QTime(0, 0));

// Every case runs twice: with the writes as one compound statement (MariaDB) and as an ordinary
// transaction of prepared statements (the form MySQL servers get).
class IntakeDb : public IntakeFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    IntakeFixture::SetUp();
    // The fixture's SetUp runs first, so the write form is chosen after the fixture has prepared
    // the database.
    IntakePlainTransactions = GetParam();
  }
  // Resets the global so that suites which do not set it run with the compound-statement form.
  void TearDown() override { IntakePlainTransactions = false; }
  // Passes receiver 0 and the fixed kReal. The "note" and "+7999" arguments come back as the prim
  // and phone columns in the checks below.
  bool store(const QString& text, const QString& raw = {}, bool receiverLine = false,
             const QString& comment = {}) {
    return MyAddConactIDToDataBase(m_db.conn(), log(), text, raw, 0, receiverLine, kReal, comment,
                                   QStringLiteral("note"), QStringLiteral("+7999"));
  }
};

// The object routines' own lines are Russian source text: the log file must hold them as
// written, not read as Latin-1.
TEST_P(IntakeDb, ObjectRoutinesWriteTheirRussianLinesReadably) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // WriteLogs is a global switch: it is saved, forced on for the logger's lifetime and restored
  // before any assertion can return early.
  const bool wasWriting = WriteLogs;
  WriteLogs = true;
  const QString path = dir.filePath(QStringLiteral("routines.txt"));
  {
    // The logger lives in its own scope so that it is destroyed before the file is read back.
    TLogger file(path);
    int objectId = 0;
    // The phone number is looked up only for the BEGIN line this routine writes; objectId and the
    // result are not checked.
    GetIdOfPhone(m_db.conn(), file, QStringLiteral("+70000000000"), &objectId);
  }
  WriteLogs = wasWriting;
  const QStringList texts = LogFileTexts(path);
  EXPECT_TRUE(texts.contains(QStringLiteral("BEGIN: GetIdOfPhone - Определение объекта по номеру телефона")))
      << texts.join(QLatin1Char('\n')).toStdString();
}

TEST_P(IntakeDb, AlarmOfServedObjectReachesEveryTable) {
  // Account 1234, event 130 with qualifier 1 (stored as id_mes 1301), partition 01, zone 015,
  // checksum E.
  const QString cid = QStringLiteral("123418113001015E");
  const QString raw = ContactIdToSurgardLine(cid);
  ASSERT_TRUE(store(cid, raw, false, QStringLiteral("COM3")));

  TIterator it;
  ASSERT_TRUE(m_db.conn().open(QStringLiteral("select * from sgn"), {}, &it));
  ASSERT_EQ(it.Getcount(), 1);
  ASSERT_TRUE(it.next());
  const int id = it.getInt(QStringLiteral("id"));
  EXPECT_EQ(it.getInt(QStringLiteral("id_mes")), 1301);
  EXPECT_EQ(it.getInt(QStringLiteral("id_obj")), 1234);
  EXPECT_EQ(it.getInt(QStringLiteral("razdel")), 1);
  EXPECT_EQ(it.getInt(QStringLiteral("zona")), 15);
  EXPECT_EQ(it.getInt(QStringLiteral("id_pr")), 1);
  // No person lookup happens for this event, so id_ppl holds -1. id_zon holds the id of the
  // object's zone row.
  EXPECT_EQ(it.getInt(QStringLiteral("id_ppl")), -1);
  EXPECT_EQ(it.getInt(QStringLiteral("id_zon")), scalar("select id from zon where id_obj=1234"));
  EXPECT_EQ(it.getString(QStringLiteral("str1")), cid);
  EXPECT_EQ(it.getString(QStringLiteral("str2")), raw);
  EXPECT_EQ(it.getString(QStringLiteral("comn")), QStringLiteral("COM3"));
  EXPECT_EQ(it.getString(QStringLiteral("phone")), QStringLiteral("+7999"));
  EXPECT_EQ(it.getString(QStringLiteral("prim")), QStringLiteral("note"));
  EXPECT_EQ(it.getDateTime(QStringLiteral("real_date")), kReal);
  // With receiverLine false, the receiver number comes from the "COM3" comment and the line is 7,
  // matching the "COM12" case in ReceiverAndLineNumbers.
  EXPECT_EQ(it.getInt(QStringLiteral("RECEIVERN")), 3);
  EXPECT_EQ(it.getInt(QStringLiteral("LINEN")), 7);

  EXPECT_EQ(m_db.scalar(QStringLiteral("select count(*) from alarms where sgn_id=:id and object_id=1234"),
                        {{QStringLiteral("id"), id}}),
            1);
  // Phones of groups 1 and 7 get the alarm, the group 2 phone does not.
  EXPECT_EQ(text("select group_concat(phone order by phone) from smsout"), QStringLiteral("+7001,+7002"));
  // Message text: object, " # ", the dictionary text of 1301, " # ", the zone and a trailing
  // space.
  EXPECT_EQ(text("select min(sms) from smsout"),
            QStringLiteral("1234 # ") + text("select mes from mes where id=1301") + QStringLiteral(" # 15 "));
  // Both SMS rows have id_send 2, have not been sent yet, and have an alarm_time equal to the
  // event's sdate.
  EXPECT_EQ(scalar("select count(*) from smsout s join sgn g on g.sdate=s.alarm_time where "
                   "s.id_send=2 and s.sendcount=0 and s.zone_num=15 and s.object_id=1234"),
            2);
  // d5 is moved to the current time, not to kReal, which is why the bound is far past 2007.
  EXPECT_EQ(scalar("select count(*) from obj where id=1234 and d5 > '2020-01-01'"), 1);
  // A served object's event goes to sgn only; arc stays empty.
  EXPECT_EQ(scalar("select count(*) from arc"), 0);

  // The same notifications, read back from the stored event by its id.
  ASSERT_TRUE(MyWriteSMSToDataBase(m_db.conn(), log(), id));
  EXPECT_EQ(scalar("select count(*) from smsout"), 4);
}

TEST_P(IntakeDb, DictionaryObjectAndZoneEdges) {
  // 9991 is never stored; the routine still succeeds.
  EXPECT_TRUE(store(BuildContactIdText(1234, 999, 1, 1, 1)));
  // Nothing at all lands in either event table for 9991.
  EXPECT_EQ(scalar("select count(*) from sgn") + scalar("select count(*) from arc"), 0);

  // A user event looks the person up by the zone field.
  ASSERT_TRUE(store(BuildContactIdText(1234, 401, 1, 1, 15)));
  // Zone 15 is used as the key to the object's ppl row. id_zon stays -1 because the zone field
  // names a person here.
  EXPECT_EQ(scalar("select id_ppl from sgn where id_mes=4011"), scalar("select id from ppl where id_obj=1234"));
  EXPECT_EQ(scalar("select id_zon from sgn where id_mes=4011"), -1);

  // Hexadecimal account 00A1 is object 10161.
  ASSERT_TRUE(store(QStringLiteral("00A118113001015E")));
  EXPECT_EQ(scalar("select count(*) from sgn where id_obj=10161 and id_mes=1301"), 1);

  // An unserved object: into arc with ID_PR 11, no alarm row, no SMS, nothing in sgn.
  const qint64 alarmsBefore = scalar("select count(*) from alarms");
  const qint64 smsBefore = scalar("select count(*) from smsout");
  ASSERT_TRUE(store(BuildContactIdText(2222, 130, 1, 1, 1)));
  EXPECT_EQ(scalar("select count(*) from arc where id_obj=2222 and id_pr=11 and id_sgn is null"), 1);
  EXPECT_EQ(scalar("select count(*) from sgn where id_obj=2222"), 0);
  EXPECT_EQ(scalar("select count(*) from alarms"), alarmsBefore);
  EXPECT_EQ(scalar("select count(*) from smsout"), smsBefore);

  // An unknown object without automatic creation: object -1, no alarm row.
  ASSERT_TRUE(store(BuildContactIdText(4321, 130, 1, 1, 1)));
  EXPECT_EQ(scalar("select count(*) from sgn where id_obj=-1 and id_mes=1301"), 1);
  EXPECT_EQ(scalar("select count(*) from alarms"), alarmsBefore);
  // With automatic creation the object appears with the defaults of a created object.
  IntakeAutoCreateObjects = true;
  IntakeAutoCreateDelay = 17;
  const bool created = store(BuildContactIdText(4322, 130, 1, 1, 1));
  IntakeAutoCreateObjects = false;
  ASSERT_TRUE(created);
  // i12 takes the value of IntakeAutoCreateDelay (17). The other columns are the fixed defaults of
  // a created object.
  EXPECT_EQ(scalar("select count(*) from obj where id=4322 and obj='4322' and id_obs=1 and id_pic=16 "
                   "and i1=230 and i12=17 and inetPassword='?' and id_objgr=1"),
            1);
  EXPECT_EQ(scalar("select count(*) from sgn where id_obj=4322"), 1);

  // An unreadable text still gets stored, under the dictionary's stand-in row -1 and object -1.
  ASSERT_TRUE(store(QStringLiteral("ZZZZ18X13001015E")));
  EXPECT_EQ(scalar("select count(*) from sgn where id_obj=-1 and id_mes=-1"), 1);
}

TEST_P(IntakeDb, LastMessageTimeIsLeftByTestAndSystemMessages) {
  struct Case {
    int code, qualifier;
    bool touchesD5;
  };
  // Each case is a code and qualifier, stored as code*10+qualifier (for example 912 with 2 gives
  // 9122), and whether that message moves obj.d5.
  const Case kCases[] = {{355, 1, false}, {355, 3, false}, {912, 1, true}, {912, 2, true},
                         {912, 3, false}, {999, 5, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.code * 10 + c.qualifier);
    // d5 is pushed back to 2006 before each case, so a later date can only come from this case's
    // event.
    ASSERT_TRUE(exec("update obj set d5='2006-01-01' where id=1234"));
    // Makes sure a dictionary row exists for this message id (group 4), so the event is stored.
    exec(QStringLiteral("replace into mes (id, mes, id_mesgrp, id_show, ID_GEN) values (%1, 't', 4, 0, 1)")
             .arg(c.code * 10 + c.qualifier).toUtf8().constData());
    ASSERT_TRUE(store(BuildContactIdText(1234, c.code, c.qualifier, 1, 1)));
    EXPECT_EQ(scalar("select count(*) from obj where id=1234 and d5 > '2020-01-01'"), c.touchesD5 ? 1 : 0);
  }
}

TEST_P(IntakeDb, ReceiverAndLineNumbers) {
  struct Case {
    const char* raw;
    bool receiverLine;
    const char* comment;
    int receiver, line;
  };
  // With receiverLine true the numbers are read from the raw line. With receiverLine false they
  // come from the port comment and the line is 7. Unreadable or missing parts fall back as the
  // per-row notes show.
  const Case kCases[] = {
      {"5011 181234E13001015", true, "", 1, 1},
      {"5A2C 181234E13001015", true, "", 12, 7},   // line unreadable: 7
      {"501? 181234E13001015", true, "", 0, 1},    // receiver character unreadable: 0
      {"", true, "", 0, 7},
      {"5011 181234E13001015", false, "COM12", 12, 7},
      {"5011 181234E13001015", false, "port com 4 ", 4, 7},
      {"5011 181234E13001015", false, "TCP5000", 0, 7},
      {"5011 181234E13001015", false, "COM3 Sur-Gard", 0, 7},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.raw) + " / " + c.comment);
    // Clearing sgn first leaves one row, so the plain scalar selects read this case's event.
    ASSERT_TRUE(exec("delete from sgn"));
    ASSERT_TRUE(store(QStringLiteral("123418113001015E"), QString::fromLatin1(c.raw), c.receiverLine,
                      QString::fromLatin1(c.comment)));
    EXPECT_EQ(scalar("select RECEIVERN from sgn"), c.receiver);
    EXPECT_EQ(scalar("select LINEN from sgn"), c.line);
  }
}

TEST_P(IntakeDb, DirectEventWrite) {
  // Writes message 999501 for object 9999 directly, with no Contact ID text. The text lands in
  // both str2 and prim, and str1 stays empty.
  ASSERT_TRUE(MyWriteEventToDataBase(m_db.conn(), log(), QStringLiteral("COM2"), QStringLiteral("+7555"),
                                     QStringLiteral("Набор"), 999501, 9999));
  EXPECT_EQ(scalar("select count(*) from sgn where id_obj=9999 and id_mes=999501 and comn='COM2' and "
                   "str2='Набор' and prim='Набор' and str1='' and id_pr=1 and id_zon=-1"),
            1);
  // The server's own alarm-group messages reach the operators' alarm list.
  EXPECT_EQ(scalar("select count(*) from alarms where object_id=9999"), 1);
  // Message 9991 is not stored by this routine either, so sgn still holds one row.
  ASSERT_TRUE(MyWriteEventToDataBase(m_db.conn(), log(), QString(), QString(), QString(), 9991, 1234));
  EXPECT_EQ(scalar("select count(*) from sgn"), 1);
}

TEST_P(IntakeDb, ConcurrentChannelsKeepTheirRowsApart) {
  constexpr int kThreads = 6;
  constexpr int kEvents = 40;
  // Objects 3000 to 3005 get phones "+1<id>" and "+2<id>" in SMS groups 1 and 7, which are the
  // groups that receive alarms in AlarmOfServedObjectReachesEveryTable.
  for (int t = 0; t < kThreads; ++t)
    exec(QStringLiteral("insert into obj (id, obj, id_obs, s10, s11, id_sms1, id_sms2) values "
                        "(%1, 'T', 1, '+1%1', '+2%1', 1, 7)")
             .arg(3000 + t).toUtf8().constData());
  // Atomic because all six threads increment it.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t]() {
      // Each thread opens its own connection; a thread that cannot connect counts a failure and
      // stores nothing.
      auto conn = m_db.connect();
      if (!conn) {
        ++failures;
        return;
      }
      for (int e = 0; e < kEvents; ++e)
        if (!MyAddConactIDToDataBase(*conn, DummyLogger(), BuildContactIdText(3000 + t, 130, 1, 1, e),
                                     QString(), 0, false, kReal))
          ++failures;
    });
  }
  for (auto& th : threads) th.join();
  ASSERT_EQ(failures, 0);
  EXPECT_EQ(scalar("select count(*) from sgn"), kThreads * kEvents);
  // Every alarm row points at an event of its own object, once per event.
  EXPECT_EQ(scalar("select count(*) from alarms a join sgn s on s.id=a.sgn_id and s.id_obj=a.object_id"),
            kThreads * kEvents);
  // Equal to the event count, so no event received two alarm rows.
  EXPECT_EQ(scalar("select count(distinct sgn_id) from alarms"), kThreads * kEvents);
  // Every SMS row carries its own object's phone, zone and time: two per event.
  EXPECT_EQ(scalar("select count(*) from smsout m where m.phone in (concat('+1', m.object_id), "
                   "concat('+2', m.object_id)) and m.sms like concat(m.object_id, ' # % # ', m.zone_num, ' ')"),
            2 * kThreads * kEvents);
  // Each of the 240 (object, zone) pairs has exactly two SMS rows, one per phone.
  EXPECT_EQ(scalar("select count(*) from (select object_id, zone_num from smsout group by object_id, "
                   "zone_num having count(*) = 2) x"),
            kThreads * kEvents);
}

TEST_P(IntakeDb, SmsQueueTakesOldestAndMarksSent) {
  ASSERT_TRUE(store(QStringLiteral("123418113001015E")));
  TSmsToSend sms;
  // Takes the oldest unsent row and raises its sendcount to 1 as it is taken.
  ASSERT_TRUE(MyGetSMSToSend(m_db.conn(), log(), &sms));
  EXPECT_EQ(sms.phone, QStringLiteral("+7001"));
  EXPECT_EQ(sms.sendCount, 1);
  EXPECT_EQ(scalar("select sendcount from smsout order by id limit 1"), 1);
  // Marks the taken row as sent, so the next call returns the second phone.
  ASSERT_TRUE(MyUpdateSMS(m_db.conn(), log(), sms.id));
  ASSERT_TRUE(MyGetSMSToSend(m_db.conn(), log(), &sms));
  EXPECT_EQ(sms.phone, QStringLiteral("+7002"));
  ASSERT_TRUE(MyUpdateSMS(m_db.conn(), log(), sms.id));
  // Returns false once both rows are marked as sent.
  EXPECT_FALSE(MyGetSMSToSend(m_db.conn(), log(), &sms));
}

TEST_P(IntakeDb, LastRealDateFromSgnThenArc) {
  QDateTime t;
  // Returns false when the object has no row in sgn or in arc.
  EXPECT_FALSE(MyGetLastRealDate(m_db.conn(), log(), 1234, &t));
  ASSERT_TRUE(exec("insert into arc (id_obj, id_mes, real_date) values (1234, 1301, '2011-02-03 04:05:06')"));
  // With no sgn row, the date comes from arc.
  ASSERT_TRUE(MyGetLastRealDate(m_db.conn(), log(), 1234, &t));
  EXPECT_EQ(t, QDateTime(QDate(2011, 2, 3), QTime(4, 5, 6)));
  ASSERT_TRUE(exec("insert into sgn (id_obj, id_mes, real_date) values (1234, 1301, '2012-02-03 04:05:06')"));
  // This 2013 row has message 6571 and is not the one returned: the expected result is the 2012
  // row with message 1301.
  ASSERT_TRUE(exec("insert into sgn (id_obj, id_mes, real_date) values (1234, 6571, '2013-02-03 04:05:06')"));
  ASSERT_TRUE(MyGetLastRealDate(m_db.conn(), log(), 1234, &t));
  EXPECT_EQ(t, QDateTime(QDate(2012, 2, 3), QTime(4, 5, 6)));
}

TEST_P(IntakeDb, ArmingHistoryClosesThePreviousPeriod) {
  const QDateTime t1(QDate(2020, 5, 1), QTime(8, 0));
  const QDateTime t2(QDate(2020, 5, 1), QTime(18, 30));
  ASSERT_TRUE(MyAddArmingHistory(m_db.conn(), log(), 1234, 1, false, 4011, t1));
  // Adding the armed period at t2 closes the earlier disarmed period: its `to` column becomes t2,
  // and the new row stays open with a null `to`.
  ASSERT_TRUE(MyAddArmingHistory(m_db.conn(), log(), 1234, 1, true, 4013, t2));
  EXPECT_EQ(scalar("select count(*) from arming_history where armed=0 and `from`='2020-05-01 08:00:00' "
                   "and `to`='2020-05-01 18:30:00' and message_id=4011"),
            1);
  EXPECT_EQ(scalar("select count(*) from arming_history where armed=1 and `to` is null"), 1);
}

TEST_P(IntakeDb, IncomingCallEventsAndDropping) {
  struct Case {
    const char* report;
    bool dropDigital, dropAnalogue;
    bool dropped;
    const char* messages;  // written for object 9999, in order
  };
  // Each report is an incoming call line. The drop flags say whether calls of each kind should be
  // hung up, dropped is the expected return value, and messages lists the events written.
  const Case kCases[] = {
      {"RING,1,2,\"0\",5,\"+7901\"", false, true, true, "999506,999511"},
      {"RING,1,2,\"0\",5,\"+7901\"", true, false, false, "999506"},
      {"RING,1,2,\"1\",5,\"+7901\"", true, false, true, "999505,999510"},
      {"RING,1,2,\"9\",5,\"+7901\"", false, false, false, "999505"},
      {"RING,1,2,\"7\",5,\"+7901\"", true, true, false, "999507"},
      {"RING", true, true, false, "999507"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.report);
    ASSERT_TRUE(exec("delete from sgn"));
    int hangUps = 0;
    // The callback counts hang-ups: the routine invokes it once when it drops a call and not at
    // all otherwise.
    EXPECT_EQ(MyWriteRingToDataBase(m_db.conn(), log(), QString::fromLatin1(c.report), c.dropDigital,
                                    c.dropAnalogue, QStringLiteral("COM5"), [&]() { ++hangUps; }),
              c.dropped);
    EXPECT_EQ(hangUps, c.dropped ? 1 : 0);
    EXPECT_EQ(text("select group_concat(id_mes order by id) from sgn where id_obj=9999 and comn='COM5'"),
              QLatin1String(c.messages));
  }
  // Only the bare "RING" case's rows are left here, and that report has no number, so phone is
  // empty.
  EXPECT_EQ(text("select phone from sgn"), QString());
  ASSERT_TRUE(exec("delete from sgn"));
  // An empty callback is passed, and since neither kind of call is dropped it is never invoked.
  // The number from the report is stored in phone.
  MyWriteRingToDataBase(m_db.conn(), log(), QStringLiteral("RING,1,2,\"1\",5,\"+7901\""), false, false,
                        QStringLiteral("COM5"), {});
  EXPECT_EQ(text("select phone from sgn"), QStringLiteral("+7901"));
}

TEST_P(IntakeDb, ManualPartitionAlarmRecovery) {
  // The recovery routine takes a connection manager with four connections rather than one
  // connection.
  TDBConMgr shared(4, DummyLogger());
  ASSERT_TRUE(shared.connect(m_db.params()));
  // Dictionary row for 9203, the message the recovery stores.
  ASSERT_TRUE(exec("replace into mes (id, mes, id_mesgrp, id_show, ID_GEN) values (9203, 'Сброс', 2, 0, 1)"));
  // No such partition: nothing is stored.
  EXPECT_TRUE(MyPartitionAlarmRecovery(shared, log(), 1234, 2));
  EXPECT_EQ(scalar("select count(*) from sgn"), 0);
  ASSERT_TRUE(exec("insert into razdel (id_obj, n, state) values (1234, 2, 3)"));
  ASSERT_TRUE(exec("insert into zone (id_obj, n_razdel, n, state, alarm_id) values (1234, 2, 5, 1, 77)"));
  EXPECT_TRUE(MyPartitionAlarmRecovery(shared, log(), 1234, 2));
  // One event for the partition as a whole: zone 0.
  EXPECT_EQ(scalar("select count(*) from sgn where id_obj=1234 and id_mes=9203 and razdel=2 and zona=0"), 1);
  // The zone's state changes from 1 to 3.
  EXPECT_EQ(scalar("select state from zone where id_obj=1234 and n_razdel=2 and n=5"), 3);
}

}  // namespace

// The batch form of the writer threads leaves exactly the rows that the events stored one by one
// leave, in the same order, whether or not alarm rows may share a statement.
class IntakeBatch : public IntakeFixture {
 protected:
  // Turns each table's rows into one text line per row, ordered by id, so the comparison checks
  // both the content and the order of rows. Person and zone references are reduced to whether they
  // are set, and alarms are matched to their event through str1, so row ids do not have to match
  // between runs.
  QStringList snapshot() {
    QStringList rows;
    for (const char* sql :
         {"select concat_ws('|', 'sgn', id_mes, id_obj, id_pr, str1, str2, id_ppl > 0, id_zon > 0, zona, "
          "razdel, comn, rid, real_date, receivern, linen, phone, prim) from sgn order by id",
          "select concat_ws('|', 'arc', id_mes, id_obj, id_pr, str1) from arc order by id",
          "select concat_ws('|', 'alarm', s.str1, a.object_id) from alarms a left join sgn s on "
          "s.id=a.sgn_id order by a.id",
          "select concat_ws('|', 'sms', sms, phone, object_id, zone_num) from smsout order by id",
          "select concat_ws('|', 'd5', id, d5 > '2010-01-01') from obj where id in (1234, 10161, 2222) "
          "order by id"}) {
      TIterator it;
      // A failing query is reported but does not stop the rest of the snapshot.
      if (!m_db.conn().open(QString::fromUtf8(sql), {}, &it)) ADD_FAILURE() << sql;
      while (it.next()) rows << it.getString(0);
    }
    return rows;
  }
};

TEST_F(IntakeBatch, BatchLeavesTheRowsOfEventsStoredOneByOne) {
  const QStringList texts = {
      BuildContactIdText(10161, 130, 1, 1, 1),  // alarm, shares the run
      BuildContactIdText(1234, 130, 1, 1, 15),  // SMS rows: written on its own
      BuildContactIdText(10161, 130, 3, 1, 1),  // restore
      BuildContactIdText(2222, 130, 1, 1, 1),   // unserved object: arc
      BuildContactIdText(1234, 999, 1, 1, 1),   // 9991: not stored
      BuildContactIdText(1234, 401, 1, 1, 15),  // user event: person look-up
      BuildContactIdText(4321, 130, 1, 1, 1),   // unknown object: -1
      BuildContactIdText(10161, 130, 1, 2, 7),
      BuildContactIdText(10161, 355, 1, 0, 0),  // leaves d5 alone
  };
  QList<TIntakeEvent> events;
  for (const QString& t : texts)
    events.append({t, ContactIdToSurgardLine(t), 3, false, kReal, QStringLiteral("COM4"),
                   QStringLiteral("note"), QStringLiteral("+7999"), nullptr});
  for (const QString& t : texts)
    ASSERT_TRUE(MyAddConactIDToDataBase(m_db.conn(), log(), t, ContactIdToSurgardLine(t), 3, false,
                                        kReal, QStringLiteral("COM4"), QStringLiteral("note"),
                                        QStringLiteral("+7999")));
  const QStringList oneByOne = snapshot();
  // Guards against comparing two empty snapshots.
  ASSERT_GT(oneByOne.size(), 8);
  for (bool consecutiveIds : {true, false}) {
    SCOPED_TRACE(consecutiveIds ? "alarm rows share a statement" : "alarm rows one by one");
    // Runs the fixture's setup again, which puts the database back to its starting state before
    // each batch run.
    SetUp();  // the same objects and dictionary, no events
    {
      TDBTransaction tr(m_db.conn());
      ASSERT_TRUE(tr.started());
      // The batch routine runs inside the caller's transaction. The rows become visible only after
      // the commit below.
      ASSERT_TRUE(AddContactIdsInTransaction(m_db.conn(), log(), events, consecutiveIds));
      ASSERT_TRUE(tr.commit());
    }
    EXPECT_EQ(snapshot().join("\n").toStdString(), oneByOne.join("\n").toStdString());
  }
}

TEST_F(IntakeBatch, FailedBatchLeavesNothing) {
  // The trigger refuses the alarm row of the second event only. The first event, for object 10161,
  // has already been written by then.
  ASSERT_TRUE(exec("create trigger refuse_batch before insert on alarms for each row "
                   "if new.object_id = 1234 then signal sqlstate '45000' set message_text = 'refused'; end if"));
  QList<TIntakeEvent> events;
  for (const QString& t : {BuildContactIdText(10161, 130, 1, 1, 1), BuildContactIdText(1234, 130, 1, 1, 15)})
    events.append({t, QString(), 0, false, kReal, {}, {}, {}, nullptr});
  {
    // The transaction is never committed. The test expects no sgn or alarms rows after its scope
    // ends, including the 10161 event's rows.
    TDBTransaction tr(m_db.conn());
    ASSERT_TRUE(tr.started());
    EXPECT_FALSE(AddContactIdsInTransaction(m_db.conn(), log(), events, true));
  }
  // The trigger is removed only after the transaction scope has closed.
  exec("drop trigger refuse_batch");
  EXPECT_EQ(scalar("select count(*) from sgn"), 0);
  EXPECT_EQ(scalar("select count(*) from alarms"), 0);
}

// Runs every IntakeDb case once per write form, and names each run after its form.
INSTANTIATE_TEST_SUITE_P(WriteForms, IntakeDb, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? "PlainTransaction" : "CompoundStatement";
                         });
