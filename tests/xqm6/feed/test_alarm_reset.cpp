/*
 * Checks alarm reset against a test database. storeAlarm creates the rows a received alarm has:
 * the sgn event, optionally its arc copy, the alarms row and the zone pointing at it. The tests
 * run the reset functions and read the tables back. A reset sets id_pr to 2 and appends the
 * trimmed comment to prim in both sgn and arc, and records the login in xuser. It also deletes the
 * alarms row, sets the zone's reset_id unless a larger one is stored, and inserts one sgn row with
 * id_mes 999610 for the same object, zone and section. Other tests cover call steps, the journal
 * gate with its comment limit, and call ownership.
 */
#include <gtest/gtest.h>

#include "tests/support/resultcheck.h"
#include "tests/support/testdb.h"
#include "xqm6/feed/alarmjournal.h"
#include "xqm6/feed/alarmreset.h"
#include "xqm6/feed/callsteps.h"

namespace {

class AlarmResetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new TestDatabase(QStringLiteral("reset")); }
  static void TearDownTestSuite() { delete db; }
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    // Tables are emptied before each test, while obj 500 is inserted with ignore so it survives
    // from one test to the next.
    for (const char* t : {"alarms", "zone", "arc", "object_journal"})
      ASSERT_TRUE(db->conn().exec(QStringLiteral("delete from ") + QLatin1String(t)));
    ASSERT_TRUE(db->conn().exec(QStringLiteral("delete from sgn")));
    db->conn().exec(QStringLiteral("insert ignore into obj(id,obj,id_obs) values(500,'Склад',1)"));
  }

  // An alarm as the receiving server leaves it: the event, optionally its archive copy, the
  // pending alarm and the zone in alarm.
  TAlarmRef storeAlarm(int zona, int razdel, bool archived) {
    TDBConnection& c = db->conn();
    const QDateTime when = QDateTime(QDate(2026, 12, 1), QTime(10, 0, 5));
    EXPECT_TRUE(c.exec(QStringLiteral("insert into sgn(id_mes,id_obj,sdate,prim,id_pr,zona,razdel) "
                                      "values(1301,500,:d,'Проникновение',1,:z,:r)"),
                       {{"d", when}, {"z", zona}, {"r", razdel}}));
    TAlarmRef a;
    // The sgn id identifies the alarm in every table: alarms.sgn_id, arc.id_sgn and zone.alarm_id.
    a.sgnId = c.lastInsertId();
    a.objectId = 500;
    a.sdate = when;
    a.zona = zona;
    a.razdel = razdel;
    if (archived)
      EXPECT_TRUE(c.exec(QStringLiteral("insert into arc(id_sgn,id_mes,id_obj,sdate,prim,id_pr,zona,razdel) "
                                        "select id,id_mes,id_obj,sdate,prim,id_pr,zona,razdel from sgn where id=:id"),
                         {{"id", a.sgnId}}));
    EXPECT_TRUE(c.exec(QStringLiteral("insert into alarms(sgn_id,object_id) values(:s,500)"), {{"s", a.sgnId}}));
    a.alarmRowId = c.lastInsertId();
    // The upsert lets a second alarm on the same zone just repoint alarm_id; its result is not
    // checked.
    c.exec(QStringLiteral("insert into zone(id_obj,n_razdel,n,state,alarm_id) values(500,:r,:z,1,:s) "
                          "on duplicate key update alarm_id=:s"),
           {{"r", razdel}, {"z", zona}, {"s", a.sgnId}});
    return a;
  }

  static TestDatabase* db;
};
TestDatabase* AlarmResetTest::db = nullptr;

TEST_F(AlarmResetTest, SingleResetWritesEventArchiveAlarmZoneAndClosingEvent) {
  const TAlarmRef a = storeAlarm(3, 1, true);
  TResetRequest r;
  r.login = QStringLiteral("ivanov");
  // Leading and trailing spaces are dropped: prim becomes the original text, one space, then the
  // trimmed comment.
  r.comment = QStringLiteral("  Ложное срабатывание ");
  ASSERT_TRUE(Succeeded(ResetAlarm(db->conn(), a, r)));

  TIterator s = db->conn().select(QStringLiteral("select id_pr, prim, xuser from sgn where id=:id"), {{"id", a.sgnId}});
  ASSERT_TRUE(s.next());
  EXPECT_EQ(s.getInt("id_pr"), 2);
  EXPECT_EQ(s.getString("prim"), QStringLiteral("Проникновение Ложное срабатывание"));
  EXPECT_EQ(s.getString("xuser"), QStringLiteral("ivanov"));

  TIterator arc = db->conn().select(QStringLiteral("select id_pr, prim from arc where id_sgn=:id"), {{"id", a.sgnId}});
  ASSERT_TRUE(arc.next());
  EXPECT_EQ(arc.getInt("id_pr"), 2);
  EXPECT_EQ(arc.getString("prim"), QStringLiteral("Проникновение Ложное срабатывание"));

  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from alarms")), 0);
  // reset_id takes the sgn id of the alarm that was reset.
  EXPECT_EQ(db->scalar(QStringLiteral("select reset_id from zone where id_obj=500 and n_razdel=1 and n=3")), a.sgnId);

  // Exactly one closing row is expected, so next() must fail after the first.
  TIterator closing = db->conn().select(QStringLiteral(
      "select id_obj,id_pr,id_ppl,id_zon,zona,razdel,xuser from sgn where id_mes=999610"));
  ASSERT_TRUE(closing.next());
  EXPECT_EQ(closing.getInt("id_obj"), 500);
  EXPECT_EQ(closing.getInt("id_pr"), 2);
  // The closing row carries -1 for id_ppl and id_zon while keeping the alarm's zona and razdel.
  EXPECT_EQ(closing.getInt("id_ppl"), -1);
  EXPECT_EQ(closing.getInt("id_zon"), -1);
  EXPECT_EQ(closing.getInt("zona"), 3);
  EXPECT_EQ(closing.getInt("razdel"), 1);
  EXPECT_FALSE(closing.next());
}

TEST_F(AlarmResetTest, ZoneKeepsANewerResetId) {
  const TAlarmRef a = storeAlarm(4, 1, true);
  // A reset_id larger than this alarm's sgn id must be kept, while the event itself is still
  // reset.
  ASSERT_TRUE(db->conn().exec(QStringLiteral("update zone set reset_id=:r where id_obj=500 and n=4"),
                              {{"r", a.sgnId + 1000}}));
  TResetRequest r;
  r.login = QStringLiteral("petrov");
  ASSERT_TRUE(Succeeded(ResetAlarm(db->conn(), a, r)));
  EXPECT_EQ(db->scalar(QStringLiteral("select reset_id from zone where id_obj=500 and n=4")), a.sgnId + 1000);
  EXPECT_EQ(db->scalar(QStringLiteral("select id_pr from sgn where id=:id"), {{"id", a.sgnId}}), 2);
}

TEST_F(AlarmResetTest, ResetAllHandlesEveryAlarmOfTheObjectArchivedOrNot) {
  const TAlarmRef first = storeAlarm(1, 1, true);
  const TAlarmRef second = storeAlarm(2, 2, false);  // not yet copied to the archive
  TResetRequest r;
  r.login = QStringLiteral("sidorov");
  r.comment = QStringLiteral("Выезд группы");
  QStringList errors;
  // The return value counts the alarms that were reset, and the messages of any failures go to
  // errors.
  EXPECT_EQ(ResetAllAlarmsOfObject(db->conn(), 500, r, &errors), 2) << errors.join("; ").toStdString();
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from alarms")), 0);
  // No sgn row is left with id_pr 1, which covers the alarm that had no arc copy.
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from sgn where id_pr=1")), 0);
  // One closing row per reset alarm.
  EXPECT_EQ(db->scalar(QStringLiteral("select count(*) from sgn where id_mes=999610")), 2);
  // The zone of the alarm that was only in sgn gets its reset id too.
  EXPECT_EQ(db->scalar(QStringLiteral("select reset_id from zone where id_obj=500 and n_razdel=2 and n=2")), second.sgnId);
  EXPECT_EQ(db->scalar(QStringLiteral("select reset_id from zone where id_obj=500 and n_razdel=1 and n=1")), first.sgnId);
}

TEST_F(AlarmResetTest, ClientAlarmsTakeTheChosenStepsAndTheirClosingText) {
  const TAlarmRef a = storeAlarm(1, 1, true);
  TCallSteps steps;
  steps.callType = 1;
  steps.alarmType = 10;
  steps.alarm02 = 3;
  steps.alarmResult = 2;
  steps.comment1 = QStringLiteral("Позвонили");
  steps.callTypeText = QStringLiteral("Вызов");
  steps.alarmTypeText = QStringLiteral("Скорая");
  steps.alarm02Text = QStringLiteral("Бригада");
  steps.resultText = QStringLiteral("Помощь оказана");
  TResetRequest r;
  r.login = QStringLiteral("operator1");
  r.steps = steps;
  QStringList errors;
  ASSERT_EQ(ResetAllAlarmsOfObject(db->conn(), 500, r, &errors), 1);
  // Step ids and comment1 are written onto the alarm's own sgn row.
  TIterator s = db->conn().select(QStringLiteral("select id_calltype,id_atype,id_alarm02,id_alarmres,comment1 from sgn where id=:id"),
                                  {{"id", a.sgnId}});
  ASSERT_TRUE(s.next());
  EXPECT_EQ(s.getInt("id_calltype"), 1);
  EXPECT_EQ(s.getInt("id_atype"), 10);
  EXPECT_EQ(s.getInt("id_alarm02"), 3);
  EXPECT_EQ(s.getInt("id_alarmres"), 2);
  EXPECT_EQ(s.getString("comment1"), QStringLiteral("Позвонили"));
  TIterator closing = db->conn().select(QStringLiteral("select prim, comment1 from sgn where id_mes=999610"));
  ASSERT_TRUE(closing.next());
  // The closing prim joins the four step texts with '/' and ends with a space.
  EXPECT_EQ(closing.getString("prim"), QStringLiteral("Вызов/Скорая/Бригада/Помощь оказана "));
}

TEST_F(AlarmResetTest, JournalRecordGatesResetAndCommentLimitCountsEscapes) {
  const TAlarmRef a = storeAlarm(1, 1, true);
  // With the second argument false a reset is allowed; with it true, a journal record for this sgn
  // id is required, and one is added below.
  EXPECT_TRUE(ResetAllowed(db->conn(), false, a.sgnId));
  EXPECT_FALSE(ResetAllowed(db->conn(), true, a.sgnId));

  struct Case { QString comment; bool fits; };
  // The 512 limit is counted after quoting, where a quote or a newline takes two characters: 510 +
  // 2 fits and 511 + 2 does not.
  const Case kCases[] = {
      {QString(512, QLatin1Char('a')), true},
      {QString(513, QLatin1Char('a')), false},
      {QString(510, QLatin1Char('a')) + QStringLiteral("'"), true},    // 512 once quoted
      {QString(511, QLatin1Char('a')) + QStringLiteral("\n"), false},  // 513 once quoted
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.comment.size());
    EXPECT_EQ(JournalCommentTooLong(c.comment).isEmpty(), c.fits);
  }
  // An over-long comment is refused with the error text and nothing else happens.
  const TResult tooLong = AddJournalRecord(db->conn(), 500, 1, QString(513, QLatin1Char('x')), 1, a.sgnId,
                                           QDateTime::currentDateTime());
  EXPECT_FALSE(tooLong.ok());
  EXPECT_EQ(tooLong.error(), QStringLiteral("Длина комментария не должна превышать 512 символов"));
  // A quote and a backslash are stored without error.
  ASSERT_TRUE(Succeeded(AddJournalRecord(db->conn(), 500, 1, QStringLiteral("O'Brien \\ проверил"), 1, a.sgnId,
                                         QDateTime::currentDateTime())));
  EXPECT_TRUE(ResetAllowed(db->conn(), true, a.sgnId));
}

TEST(CallStepsTest, StepTargetChecksAndOwnership) {
  // A zero first argument, a zero second argument and a third argument of 2 each give a refusal
  // text; other values pass.
  EXPECT_EQ(CheckStepTarget(0, 1, 1), QStringLiteral("Необходимо выбрать тревогу для сброса!"));
  EXPECT_EQ(CheckStepTarget(5, 0, 1), QStringLiteral("Вы выбрали не тревожное событие, надо выбрать тревогу!"));
  EXPECT_EQ(CheckStepTarget(5, 1, 2), QStringLiteral("Выбранная тревога уже сброшена!"));
  EXPECT_TRUE(CheckStepTarget(5, 1, 111000).isEmpty());
  TCallState s;
  s.xuser = QStringLiteral("Ivanov");
  // The login comparison ignores case; a different login is locked unless the second argument is
  // true.
  EXPECT_FALSE(s.lockedFor(QStringLiteral("ivanov"), false));
  EXPECT_TRUE(s.lockedFor(QStringLiteral("petrov"), false));
  EXPECT_FALSE(s.lockedFor(QStringLiteral("petrov"), true));
}

}  // namespace
