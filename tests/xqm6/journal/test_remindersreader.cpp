#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>

#include "tests/support/testdb.h"
#include "xqm6/journal/remindersreader.h"

namespace {

TestDatabase* db = nullptr;

class RemindersReaderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { db = new TestDatabase("xqm6remindersreader"); }
  static void TearDownTestSuite() {
    delete db;
    db = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(db->ok()) << db->error().toStdString();
    ASSERT_TRUE(db->conn().exec("delete from reminders"));
    ASSERT_TRUE(db->conn().exec("insert into reminders (id, journal_event_id, created_by, fire_date) values "
                                "(1, 0, 7, '2026-03-04 10:15:00')"));
  }
};

// Waits on the main thread's event loop for `count` hand-overs, at most ms.
bool waitFor(QSignalSpy& spy, int count, int ms) {
  QElapsedTimer t;
  t.start();
  while (spy.count() < count && t.elapsed() < ms) spy.wait(50);
  return spy.count() >= count;
}

TEST_F(RemindersReaderTest, ReadsAtStartAndAgainWhenWoken) {
  TRemindersReader reader(db->params());
  QSignalSpy spy(&reader, &TRemindersReader::read);
  reader.start();
  ASSERT_TRUE(waitFor(spy, 1, 5000));
  EXPECT_EQ(spy.at(0).at(0).value<TReminderList>().size(), 1);

  // A new reminder and a wake: read at once, not a minute later.
  ASSERT_TRUE(db->conn().exec("insert into reminders (id, journal_event_id, created_by, fire_date) values "
                              "(2, 0, 7, '2026-03-04 10:16:00')"));
  QElapsedTimer t;
  t.start();
  WakeRemindersReaders();
  ASSERT_TRUE(waitFor(spy, 2, 5000));
  EXPECT_LT(t.elapsed(), 3000);
  EXPECT_EQ(spy.at(1).at(0).value<TReminderList>().size(), 2);

  // Stopping does not wait out the minute.
  t.restart();
  reader.stopAndWait();
  EXPECT_LT(t.elapsed(), 3000);
  EXPECT_FALSE(reader.isRunning());
}

TEST_F(RemindersReaderTest, AFailingReadRetriesEverySecondAndHandsNothingOver) {
  TDBParams bad = db->params();
  bad.database = QStringLiteral("no_such_database_here");
  TRemindersReader reader(bad);
  QSignalSpy spy(&reader, &TRemindersReader::read);
  reader.start();
  QElapsedTimer t;
  t.start();
  while (reader.reads() < 3 && t.elapsed() < 8000) {
    QCoreApplication::processEvents();
    QThread::msleep(20);
  }
  EXPECT_GE(reader.reads(), 3);    // retried after a second, not after a minute
  EXPECT_GE(t.elapsed(), 1800);    // ... and not at once
  EXPECT_EQ(spy.count(), 0);       // the list keeps what it showed
  EXPECT_FALSE(reader.lastError().isEmpty());
  reader.stopAndWait();
}

TEST_F(RemindersReaderTest, TheOwnersStopEndsTheReader) {
  TStopSignal process;
  TRemindersReader reader(db->params(), nullptr, &process);
  QSignalSpy spy(&reader, &TRemindersReader::read);
  reader.start();
  ASSERT_TRUE(waitFor(spy, 1, 5000));
  process.raise();
  EXPECT_TRUE(reader.wait(3000));
}

}  // namespace
