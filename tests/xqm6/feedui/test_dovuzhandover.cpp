/*
 * Checks when the hand-over control offers an alarm for manual sending and what one send writes.
 * Each test rebuilds a small fixed set of objects, messages and events, wires a TFeedContext to
 * the test connection and a loaded code table, and drives TDovuzHandOver through setAlarm and
 * send. The button's hidden state is the offer, and the error label with its hide timer is the
 * failure report.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>

#include "shared/dovuz/acidtodovuztable.h"
#include "tests/support/qtprint.h"
#include "tests/support/refusedinserts.h"
#include "tests/support/testdb.h"
#include "xqm6/feedui/dovuzhandover.h"
#include "xqm6/feedui/feedcontext.h"

namespace {

// Shared by every test of the suite; it is created once in SetUpTestSuite and freed in
// TearDownTestSuite.
TestDatabase* db = nullptr;

class DovuzHandOverTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new TestDatabase("xqm6dovuzhand"); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    TDBConnection& c = db->conn();
    // Emptying these tables first gives every test the same starting rows, whatever an earlier
    // test queued or delivered.
    for (const char* t : {"dovuz_queued", "dovuz_failed", "dovuz_delivered", "dovuz_gateways", "sgn", "zon", "razdel"})
      ASSERT_TRUE(c.exec(QStringLiteral("delete from ") + QLatin1String(t)));
    ASSERT_TRUE(c.exec("delete from obj where id in (5, 6)"));
    ASSERT_TRUE(c.exec("insert into dovuz_gateways (id, name, host, port) values (1, 'Центр', 'h', 1)"));
    // Object 5 has a gateway and sends type 5 automatically; object 6 has none.
    ASSERT_TRUE(c.exec("insert into obj (id, obj, guid, dovuz_gateway_id, dovuz_messages_mask) values "
                       "(5, 'Склад', 'A0B1C2D3-0000-1111-2222-333344445555', 1, 32), (6, 'Офис', '', 0, 0)"));
    // The dovuz_code -1 of message 9112 is the "message not converted" case used by event 103.
    ASSERT_TRUE(c.exec("replace into mes (id, mes, dovuz_code) values (9110, 'Пожар «Ц»', 1), (9111, 'Неисправность', 5), "
                       "(9112, 'Прочее', -1)"));
    ASSERT_TRUE(c.exec("insert into zon (id_obj, id_key, zon) values (5, 3, 'Склад №2')"));
    // Only event 101 passes every condition. 102 carries the automatically sent type, 103 the
    // unconverted message, 104 the object without a gateway, and 105 is marked delivered just
    // below.
    ASSERT_TRUE(c.exec("insert into sgn (id, id_obj, id_mes, razdel, zona, real_date) values "
                       "(101, 5, 9110, 1, 3, '2026-12-14 08:00:01'), (102, 5, 9111, 1, 3, now()), "
                       "(103, 5, 9112, 1, 3, now()), (104, 6, 9110, 1, 3, now()), (105, 5, 9110, 1, 4, now())"));
    ASSERT_TRUE(c.exec("insert into dovuz_delivered (sgn_id) values (105)"));
    // A positive count shows the table loaded rows, so a refusal later comes from the case under
    // test and not from an empty table.
    ASSERT_GT(codes.load(c), 0);
    ctx.conn = &c;
    ctx.dovuzMode = true;
    ctx.dovuzCodes = &codes;
    // Each error reported through the context is collected, so a test can count how many were
    // raised.
    ctx.reportError = [this](const QString& e) { errors << e; };
  }
  TACIDToDovuzTable codes;
  TFeedContext ctx;
  QStringList errors;
  QPushButton button;
  QLabel error;
};

TEST_F(DovuzHandOverTest, OfferedOnlyForAlarmsThatMayBeSentByHand) {
  struct Case {
    const char* what;
    qint64 sgn;
    bool dovuzMode;
    bool offered;
  };
  const Case kCases[] = {
      {"may be sent", 101, true, true},
      {"DovuzMode 0", 101, false, false},
      {"type sent automatically", 102, true, false},
      {"message not converted", 103, true, false},
      {"object without gateway", 104, true, false},
      {"already delivered", 105, true, false},
      {"no such event", 999, true, false},
      {"no alarm selected", 0, true, false},
  };
  TDovuzHandOver h(&ctx, &button, &error);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    ctx.dovuzMode = c.dovuzMode;
    h.setAlarm(c.sgn);
    // A button that is not hidden is what "offered" means throughout these cases.
    EXPECT_EQ(!button.isHidden(), c.offered);
  }
}

TEST_F(DovuzHandOverTest, SentAlarmIsQueuedOnceAndNeverOfferedAgain) {
  TDovuzHandOver h(&ctx, &button, &error);
  h.setAlarm(101);
  ASSERT_FALSE(button.isHidden());
  ASSERT_TRUE(h.send());
  EXPECT_TRUE(button.isHidden());
  EXPECT_TRUE(error.isHidden());
  TIterator it = db->conn().select("select gateway_id, sgn_id, automatic, event_type, event_card, source_guid, event_time "
                                   "from dovuz_queued");
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.getInt(0), 1);
  EXPECT_EQ(it.getInt(1), 101);
  // 0 marks a hand send, and event_type 1 is the dovuz_code of message 9110. The time comes from
  // the event's real_date.
  EXPECT_EQ(it.getInt(2), 0);
  EXPECT_EQ(it.getInt(3), 1);
  EXPECT_EQ(it.getString(4), "[5]: (код: 9110) Пожар «Ц», раздел 1, зона 3 (Склад №2)");
  EXPECT_EQ(it.getString(5), "A0B1C2D3-0000-1111-2222-333344445555");
  EXPECT_EQ(it.getDateTime(6), QDateTime(QDate(2026, 12, 14), QTime(8, 0, 1)));
  EXPECT_FALSE(it.next());
  // Choosing the same alarm again must not offer it, because it is already in the queue.
  h.setAlarm(101);
  EXPECT_TRUE(button.isHidden());
}

TEST_F(DovuzHandOverTest, RefusedInsertShowsTheRedTextForFifteenSeconds) {
  TDovuzHandOver h(&ctx, &button, &error);
  h.setAlarm(101);
  {
    // Inserts into dovuz_queued are refused only while this object lives, so the failed send
    // happens inside the block.
    TRefusedInserts refuse(db->conn(), "dovuz_queued", "1 = 1");
    EXPECT_FALSE(h.send());
  }
  EXPECT_FALSE(error.isHidden());
  EXPECT_FALSE(button.isHidden());
  EXPECT_TRUE(h.TimerHideArugsError.isActive());
  EXPECT_EQ(h.TimerHideArugsError.interval(), 15000);
  EXPECT_EQ(db->scalar("select count(*) from dovuz_queued"), 0);
  EXPECT_EQ(errors.size(), 1);
  // The timer is restarted with 10 ms, and the loop pumps events for up to 2 s until the label
  // hides.
  h.TimerHideArugsError.start(10);  // run the 15 s out quickly
  for (QElapsedTimer t; !t.isValid() || (t.elapsed() < 2000 && !error.isHidden());) {
    if (!t.isValid()) t.start();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_TRUE(error.isHidden());
  // The event vanished between the offer and the click.
  ASSERT_TRUE(db->conn().exec("delete from sgn where id = 101"));
  // Once the event is gone, send fails without a row to queue and shows the error again.
  EXPECT_FALSE(h.send());
  EXPECT_FALSE(error.isHidden());
}

}  // namespace
