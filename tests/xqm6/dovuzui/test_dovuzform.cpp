/*
 * Tests the TDovuzForm monitor against a test database shared by the suite. Rows are queued and
 * moved through a second connection with the gateway service's own routines: DovuzQueueMessage,
 * DovuzRecordDelivered and DovuzRecordFailed. Each test starts by emptying the four dovuz tables
 * and adding gateway 1. The tests cover merged refresh, the failed and delivered pages, refresh on
 * ticks while the form is shown, keeping rows when a refresh fails, and the rendered form.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QCoreApplication>
#include <QLabel>
#include <QTabWidget>
#include <QTreeWidget>

#include "shared/db/dbconnection.h"
#include "shared/dovuz/dovuzqueue.h"
#include "tests/support/qtprint.h"
#include "tests/support/rendercheck.h"
#include "tests/support/testdb.h"
#include "xqm6/dovuzui/dovuzform.h"

namespace {

// Created in SetUpTestSuite and deleted in TearDownTestSuite, so every test in the suite uses the
// same database.
TestDatabase* db = nullptr;

class DovuzFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new TestDatabase("xqm6dovuzmon"); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    for (const char* t : {"dovuz_queued", "dovuz_failed", "dovuz_delivered", "dovuz_gateways"})
      ASSERT_TRUE(db->conn().exec(QStringLiteral("delete from ") + QLatin1String(t)));
    ASSERT_TRUE(db->conn().exec("insert into dovuz_gateways (id, name, host, port) values (1, 'Центр', 'h', 1)"));
    // The queue routines use this separate connection, not the one the form reads with.
    queue = db->connect();
    ASSERT_TRUE(queue);
    queue->setCp1251Texts(false);
  }
  // The GUID ends in sgn padded to 12 digits, so sgn 10 gives "...-000000000010". Each message is
  // kept in sent under its sgn with its queue id, for the later Record calls.
  int put(int sgn) {
    TDovuzMessage m;
    m.event_guid = QString("00000000-0000-0000-0000-%1").arg(sgn, 12, 10, QChar('0'));
    m.event_type = 1;
    m.event_time = QDateTime(QDate(2026, 12, 14), QTime(8, 30, 5));
    m.event_card = QString("[5]: (код: 1110) Пожар ✓ %1").arg(sgn);
    m.gateway_id = 1;
    m.sgn_id = sgn;
    int id = 0;
    EXPECT_TRUE(DovuzQueueMessage(*queue, m, &id)) << queue->lastError().toStdString();
    m.id = id;
    sent[sgn] = m;
    return id;
  }
  // Collects column 0 of each top-level row, which holds the queue id.
  QStringList ids(QTreeWidget* l) {
    QStringList r;
    for (int i = 0; i < l->topLevelItemCount(); ++i) r << l->topLevelItem(i)->text(0);
    return r;
  }
  std::unique_ptr<TDBConnection> queue;
  std::map<int, TDovuzMessage> sent;
};

// The rows move as the gateway service moves them, with the service's own queue routines.
TEST_F(DovuzFormTest, ListsFollowTheQueueTables) {
  const int a = put(10), b = put(11), c = put(12);
  TDovuzForm w(&db->conn());
  w.refresh();
  EXPECT_EQ(w.queueLength()->text(), "3");
  ASSERT_EQ(ids(w.queued()), (QStringList{QString::number(a), QString::number(b), QString::number(c)}));
  QTreeWidgetItem* kept = w.queued()->topLevelItem(2);
  // Times are shown as day.month.year hours:minutes:seconds.
  EXPECT_EQ(kept->text(1), "14.12.2026 08:30:05");
  EXPECT_EQ(kept->text(2), "Центр");
  EXPECT_EQ(kept->text(4), "[5]: (код: 1110) Пожар ✓ 12");

  // Delivering 10, failing 11 and queueing 13 leaves c and d in the queue.
  ASSERT_TRUE(DovuzRecordDelivered(*queue, sent[10], 0));
  ASSERT_TRUE(DovuzRecordFailed(*queue, sent[11]));
  const int d = put(13);
  w.refresh();
  EXPECT_EQ(ids(w.queued()), (QStringList{QString::number(c), QString::number(d)}));
  EXPECT_EQ(w.queued()->topLevelItem(0), kept);  // merged, not rebuilt
  EXPECT_EQ(w.queueLength()->text(), "2");

  w.pages()->setCurrentIndex(1);
  EXPECT_EQ(w.failedCount()->text(), "1");
  ASSERT_EQ(w.failed()->topLevelItemCount(), 1);
  // The failed list shows the message GUID in column 6.
  EXPECT_EQ(w.failed()->topLevelItem(0)->text(6), sent[11].event_guid);

  ASSERT_TRUE(DovuzRecordDelivered(*queue, sent[12], 0));
  w.pages()->setCurrentIndex(2);
  EXPECT_EQ(w.deliveredCount()->text(), "2");
  ASSERT_EQ(w.delivered()->topLevelItemCount(), 2);
  // Delivering 12 makes two delivered rows.
  EXPECT_EQ(w.delivered()->topLevelItem(0)->text(4), "[5]: (код: 1110) Пожар ✓ 12");  // newest first
  EXPECT_FALSE(w.delivered()->topLevelItem(0)->text(8).isEmpty());  // "Доставлено"

  // Rows removed by others stay until the table is empty.
  ASSERT_TRUE(db->conn().exec("delete from dovuz_delivered where sgn_id = 10"));
  w.refresh();
  // The counter follows the table while the list keeps the row removed by others.
  EXPECT_EQ(w.deliveredCount()->text(), "1");
  EXPECT_EQ(w.delivered()->topLevelItemCount(), 2);
  ASSERT_TRUE(db->conn().exec("delete from dovuz_delivered"));
  w.refresh();
  // Once the table is empty, the list is cleared.
  EXPECT_EQ(w.delivered()->topLevelItemCount(), 0);
  // A row with an id below the last one read is not shown again.
  ASSERT_TRUE(db->conn().exec("insert into dovuz_delivered (id, event_card) values (1, 'старый')"));
  w.refresh();
  EXPECT_EQ(w.delivered()->topLevelItemCount(), 0);
}

TEST_F(DovuzFormTest, RefreshesOnEveryFifthTickOnlyWhileShownAndKeepsRowsOnError) {
  TDovuzForm w(&db->conn());
  put(20);
  // Ten ticks while hidden refresh nothing, and show() refreshes at once.
  for (int i = 0; i < 10; ++i) w.tick();  // hidden: nothing
  EXPECT_EQ(w.queued()->topLevelItemCount(), 0);
  w.show();
  EXPECT_EQ(w.queued()->topLevelItemCount(), 1);
  put(21);
  // Four ticks leave the new row unseen, and the fifth refreshes.
  for (int i = 0; i < 4; ++i) w.tick();
  EXPECT_EQ(w.queued()->topLevelItemCount(), 1);
  w.tick();
  EXPECT_EQ(w.queued()->topLevelItemCount(), 2);
  // Without the table the refresh fails and the list keeps its rows.
  ASSERT_TRUE(db->conn().exec("rename table dovuz_queued to dovuz_queued_x"));
  w.refresh();
  EXPECT_EQ(w.queued()->topLevelItemCount(), 2);
  ASSERT_TRUE(db->conn().exec("rename table dovuz_queued_x to dovuz_queued"));
}

TEST_F(DovuzFormTest, RendersItsListsAndCounters) {
  put(30);
  TDovuzForm w(&db->conn());
  // One queued row is put in first, so the lists are not empty when the form is compared with
  // dovuzform.png.
  CheckRendered(&w, "dovuzform.png", {"PageControl", "lvQueued", "lbQueueLength"});
}

}  // namespace
