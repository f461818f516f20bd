// The shared event writer against the real database: events of many objects share one
// transaction, a refused event refuses only itself, one object's events keep their order, and the
// stop signal ends the writers without telling anyone that a queued event was stored.
#include <gtest/gtest.h>

#include <QStringList>
#include <QThread>
#include <atomic>
#include <map>
#include <mutex>

#include "gathex/batchwriter/eventbatchwriter.h"
#include "gathex/health/metrics.h"
#include "gathex/intake/contactid.h"
#include "gathex/intake/intake.h"
#include "gathex/intake/intakeobjects.h"
#include "shared/log/logger.h"
#include "shared/thread/stopsignal.h"
#include "tests/support/refusedinserts.h"
#include "tests/support/testdb.h"

namespace {

// Collects the lines a writer logs.
class LinesLog : public TLogger {
 public:
  // Writer threads log concurrently with the test reading text(), so every access to the list goes
  // through the mutex.
  void WriteLine(const QString& text, int = 0) override {
    std::lock_guard g(m_lock);
    m_lines << text;
  }
  // Folds the source into the line, so a test's substring search finds error lines too.
  void WriteErrorFrom(const QString& text, const QString& source) override {
    WriteLine(source + ": " + text);
  }
  // Joins the lines with newlines. The tests search the result with contains(), so a phrase split
  // over two lines would not match.
  QString text() const {
    std::lock_guard g(m_lock);
    return m_lines.join('\n');
  }

 private:
  mutable std::mutex m_lock;
  QStringList m_lines;
};

// Outcomes by a key of the test's choosing, filled from the writer threads.
class Outcomes {
 public:
  // The returned callback runs on a writer thread and records the outcome under the key. A second
  // report for the same key overwrites the first instead of adding an entry.
  TEventBatchWriter::TDone slot(int key) {
    return [this, key](TBatchOutcome o) {
      std::lock_guard g(m_lock);
      m_outcomes[key] = o;
    };
  }
  // Polls every 10 ms until at least n distinct keys have an outcome. With the default 20000 ms
  // that is up to 2000 polls before it returns false.
  bool waitFor(size_t n, int timeoutMs = 20000) {
    for (int waited = 0; waited < timeoutMs; waited += 10) {
      if (size() >= n) return true;
      QThread::msleep(10);
    }
    return false;
  }
  size_t size() const {
    std::lock_guard g(m_lock);
    return m_outcomes.size();
  }
  // std::map::at throws std::out_of_range for a key that never got an outcome, so call it only
  // after waitFor succeeded.
  TBatchOutcome at(int key) const {
    std::lock_guard g(m_lock);
    return m_outcomes.at(key);
  }
  bool has(int key) const {
    std::lock_guard g(m_lock);
    return m_outcomes.count(key) != 0;
  }

 private:
  mutable std::mutex m_lock;
  std::map<int, TBatchOutcome> m_outcomes;
};

// Builds a plain event whose only varying part is the Contact ID text. rows() finds the row by
// that text in Str1, so each test gives every event a distinct text.
TBatchEvent event(const QString& cid) {
  TBatchEvent e;
  e.contactId = cid;
  e.rawLine = "raw";
  e.realDate = QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9));
  e.comment = "TCP3057";
  e.phone = "127.0.0.1";
  return e;
}

// Holds the row of an object locked from another connection, so that the writer that writes its
// first event waits, and the events submitted meanwhile queue up behind it into one batch.
class RowLock {
 public:
  // m_ok is true only if the connection opened, the transaction began and the select for update
  // ran. The row then stays locked until release() commits.
  RowLock(TestDatabase& db, int objectId) : m_conn(db.connect()) {
    m_ok = m_conn && m_conn->beginTransaction() &&
           m_conn->exec("select id from obj where id=:id for update", {{"id", objectId}});
  }
  ~RowLock() { release(); }
  bool ok() const { return m_ok; }
  // Commits only while a transaction is open, so the destructor's call after an explicit release()
  // does nothing.
  void release() {
    if (m_conn && m_conn->inTransaction()) m_conn->commitTransaction();
  }

 private:
  std::unique_ptr<TDBConnection> m_conn;
  bool m_ok = false;
};

class EventBatchWriterTest : public ::testing::Test {
 protected:
  // The database is shared by all tests of the fixture. sgn is therefore cleared each time, while
  // objects 1 to 8 are inserted only when missing.
  void SetUp() override {
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    ASSERT_TRUE(db.conn().exec("delete from sgn"));
    for (int id : {1, 2, 3, 4, 5, 6, 7, 8})
      if (db.scalar("select count(*) from obj where id=:id", {{"id", id}}) == 0)
        ASSERT_TRUE(addObjToDB(db.conn(), DummyLogger(), id, true, "pass"));
  }
  qint64 rows(const QString& cid) {
    return db.scalar("select count(*) from sgn where Str1=:c", {{"c", cid}});
  }
  // Waits until a statement of the writer waits for the locked row.
  bool writerWaitsForLock() {
    for (int i = 0; i < 500; ++i) {
      // Looks for an update of obj on any connection other than this one. 500 polls of 10 ms give
      // the writer about 5 s to reach the lock.
      if (db.scalar("select count(*) from information_schema.processlist where id <> connection_id() "
                    "and info like 'update obj set d5%'") > 0)
        return true;
      QThread::msleep(10);
    }
    return false;
  }

  // One static database serves the whole fixture, created with the tag "batchwriter" before any
  // test runs.
  static TestDatabase db;
};
TestDatabase EventBatchWriterTest::db("batchwriter");

TEST_F(EventBatchWriterTest, RefusedEventDoesNotRefuseTheOthersOfItsBatch) {
  LinesLog log;
  // One writer thread and no stop signal. With the first event blocked on object 1's row,
  // everything submitted next can only queue for the following batch.
  TEventBatchWriter writer(db.params(), 1, log, nullptr);
  Outcomes out;
  const QString first = BuildContactIdText(1, 130, 1, 1, 1);
  QStringList batch;
  for (int id = 2; id <= 7; ++id) batch << BuildContactIdText(id, 130, 1, 1, 2);
  // batch.at(3) is the event of object 5, the fourth of objects 2 to 7.
  const QString refused = batch.at(3);
  {
    // The refusal lasts until the end of this block. It covers the batch and what follows it, but
    // not the later store() of the same event.
    TRefusedInserts refuse(db.conn(), "sgn", TRefusedInserts::eventText(refused));
    ASSERT_TRUE(refuse.ok());
    RowLock lock(db, 1);
    ASSERT_TRUE(lock.ok());
    writer.submit(event(first), out.slot(0));
    ASSERT_TRUE(writerWaitsForLock());
    for (int i = 0; i < batch.size(); ++i) writer.submit(event(batch.at(i)), out.slot(i + 1));
    // Gives a writer time to report too early. With the first event still blocked, no outcome may
    // exist yet.
    QThread::msleep(50);
    EXPECT_EQ(out.size(), 0u) << "nothing is reported before its commit";
    lock.release();
    // Waits for 1 + 6 outcomes: the blocked event of object 1 and the six queued ones.
    ASSERT_TRUE(out.waitFor(size_t(batch.size()) + 1));
  }
  // The six queued events went as one transaction that failed on the refused one. The checks below
  // show the five others were still stored once each.
  EXPECT_TRUE(log.text().contains("batch of 6 events not committed")) << log.text().toStdString();
  EXPECT_EQ(out.at(0), TBatchOutcome::Committed);
  EXPECT_EQ(rows(first), 1);
  for (int i = 0; i < batch.size(); ++i) {
    SCOPED_TRACE(batch.at(i).toStdString());
    const bool isRefused = batch.at(i) == refused;
    EXPECT_EQ(out.at(i + 1), isRefused ? TBatchOutcome::Refused : TBatchOutcome::Committed);
    EXPECT_EQ(rows(batch.at(i)), isRefused ? 0 : 1);
  }
  // Once the database takes it again, the repeat is stored once.
  EXPECT_EQ(writer.store(event(refused)), TBatchOutcome::Committed);
  EXPECT_EQ(rows(refused), 1);
}

// Units of a channel's own writes share the batch with plain events: one that fails refuses only
// itself, one that keeps nothing leaves no row, and their events count on their channel once,
// when committed.
TEST_F(EventBatchWriterTest, UnitsShareTheBatchAndCountOnceCommitted) {
  LinesLog log;
  TEventBatchWriter writer(db.params(), 1, log, nullptr);
  Outcomes out;
  const QString first = BuildContactIdText(1, 130, 1, 1, 11);
  // Objects 2 to 5 share the same zone. kept, undone and refused are written by units, and plain
  // by an ordinary event.
  const QString kept = BuildContactIdText(2, 130, 1, 1, 11), undone = BuildContactIdText(3, 130, 1, 1, 11),
                refused = BuildContactIdText(4, 130, 1, 1, 11), plain = BuildContactIdText(5, 130, 1, 1, 11);
  std::atomic<int> runs{0};
  const auto unit = [&](const QString& cid, bool keep) {
    TBatchEvent e;
    e.kind = TBatchEvent::Kind::Unit;
    e.routeKey = 1;
    // The unit reports through keepIt whether its writes should stay. undone sets it false and
    // leaves no row, even though its outcome is Committed.
    e.unit = [&, cid, keep](TDBConnection& conn, bool* keepIt) {
      ++runs;
      // Opens a Dc09 channel scope for the length of the unit, so the counts checked at the end
      // fall under that channel.
      const GxMetrics::TChannelScope channel(GxMetrics::Channel::Dc09);
      *keepIt = keep;
      return AddContactIdInTransaction(conn, DummyLogger(), cid, "raw", 0, false, QDateTime::currentDateTime(),
                                       "DC-09 TCP", {}, "127.0.0.1");
    };
    return e;
  };
  // Zeroes the counters so that the received, stored and refused counts below come from this test
  // only.
  GxMetrics::ResetForTests();
  {
    TRefusedInserts refuse(db.conn(), "sgn", TRefusedInserts::eventText(refused));
    ASSERT_TRUE(refuse.ok());
    RowLock lock(db, 1);
    ASSERT_TRUE(lock.ok());
    writer.submit(event(first), out.slot(0));
    ASSERT_TRUE(writerWaitsForLock());
    writer.submit(unit(kept, true), out.slot(1));
    writer.submit(unit(undone, false), out.slot(2));
    writer.submit(unit(refused, true), out.slot(3));
    writer.submit(event(plain), out.slot(4));
    lock.release();
    ASSERT_TRUE(out.waitFor(5));
  }
  // The three units and the plain event made the batch of 4. The first event of object 1 was
  // written before them.
  EXPECT_TRUE(log.text().contains("batch of 4 events not committed")) << log.text().toStdString();
  EXPECT_EQ(out.at(1), TBatchOutcome::Committed);
  EXPECT_EQ(out.at(2), TBatchOutcome::Committed);
  EXPECT_EQ(out.at(3), TBatchOutcome::Refused);
  EXPECT_EQ(out.at(4), TBatchOutcome::Committed);
  EXPECT_EQ(rows(kept), 1);
  EXPECT_EQ(rows(undone), 0);
  EXPECT_EQ(rows(refused), 0);
  EXPECT_EQ(rows(plain), 1);
  // Each of the three units ran once in the failed batch and once on its own: 3 × 2 = 6.
  EXPECT_EQ(runs.load(), 6) << "each unit ran in the batch and again on its own";
  const GxMetrics::TChannelCounts dc09 = GxMetrics::Snapshot().channels[static_cast<int>(GxMetrics::Channel::Dc09)];
  // Despite six runs, only the final ones count. kept and refused are received, kept is stored,
  // refused is refused, and undone counts nothing.
  EXPECT_EQ(dc09.received, 2u);
  EXPECT_EQ(dc09.stored, 1u);
  EXPECT_EQ(dc09.refused, 1u);
}

TEST_F(EventBatchWriterTest, EventsOfOneObjectKeepTheirOrderAcrossBatches) {
  struct Case {
    const char* name;
    int writers;
    int maxBatch;
  };
  // The first case fits all 160 queued events into one batch. The second splits them into batches
  // of at most 7 spread over four writer threads, where order could break.
  const Case kCases[] = {{"one writer, one batch", 1, 1000},
                         {"four writers, batches of 7", 4, 7}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(db.conn().exec("delete from sgn"));
    // c.maxBatch caps how many events one batch takes.
    TEventBatchWriter writer(db.params(), c.writers, DummyLogger(), nullptr, {}, c.maxBatch);
    Outcomes out;
    int key = 0;
    {
      RowLock lock(db, 1);
      ASSERT_TRUE(lock.ok());
      writer.submit(event(BuildContactIdText(1, 130, 1, 1, 999)), out.slot(key++));
      ASSERT_TRUE(writerWaitsForLock());
      // Objects 2..5 interleaved, 40 events each, zones in the order sent.
      for (int zone = 1; zone <= 40; ++zone)
        for (int id = 2; id <= 5; ++id)
          writer.submit(event(BuildContactIdText(id, 130, 1, 1, zone)), out.slot(key++));
    }
    // The lock was released at the end of the block above. key is now 161: the object 1 event plus
    // 4 × 40 queued ones.
    ASSERT_TRUE(out.waitFor(size_t(key)));
    for (int k = 0; k < key; ++k) ASSERT_EQ(out.at(k), TBatchOutcome::Committed) << k;
    for (int id = 2; id <= 5; ++id) {
      // Rows ordered by id follow insertion order, so zones 1 to 40 in sequence show that each
      // object's events were inserted in the order sent.
      TIterator it = db.conn().select("select zona from sgn where id_obj=:id order by id", {{"id", id}});
      int expected = 1;
      while (it.next()) EXPECT_EQ(it.getInt("zona"), expected++) << "object " << id;
      // expected ends at 41 only after exactly 40 rows were read.
      EXPECT_EQ(expected, 41) << "object " << id;
    }
  }
}

TEST_F(EventBatchWriterTest, StopSignalEndsWritersAndAcknowledgesNothingQueued) {
  TStopSignal process;
  LinesLog log;
  Outcomes out;
  const QString inHand = BuildContactIdText(1, 130, 1, 1, 1);
  QStringList queued;
  for (int id = 2; id <= 6; ++id) queued << BuildContactIdText(id, 130, 1, 1, 3);
  {
    // The writer watches this signal, and raising it is what stops the writer, not the writer's
    // destructor.
    TEventBatchWriter writer(db.params(), 1, log, &process);
    RowLock lock(db, 1);
    ASSERT_TRUE(lock.ok());
    writer.submit(event(inHand), out.slot(0));
    ASSERT_TRUE(writerWaitsForLock());
    for (int i = 0; i < queued.size(); ++i) writer.submit(event(queued.at(i)), out.slot(i + 1));
    // Raised while the first event is still blocked on the row and five more wait in the queue.
    process.raise();
    // stopped() reads true straight after raise(), before any thread has finished.
    EXPECT_TRUE(writer.stopped());
    lock.release();
    // Every event gets an outcome even after the stop, and all six are waited for here.
    ASSERT_TRUE(out.waitFor(size_t(queued.size()) + 1));
    // After the stop nothing more is taken.
    EXPECT_EQ(writer.store(event(BuildContactIdText(7, 130, 1, 1, 4))), TBatchOutcome::Stopped);
  }  // the writer ends here: its threads are joined
  // The event in hand was written before the stop took effect, and is committed.
  EXPECT_EQ(out.at(0), TBatchOutcome::Committed);
  EXPECT_EQ(rows(inHand), 1);
  for (int i = 0; i < queued.size(); ++i) {
    SCOPED_TRACE(queued.at(i).toStdString());
    // Queued events are reported Stopped and leave no row, so no sender is told that one of them
    // was stored.
    EXPECT_EQ(out.at(i + 1), TBatchOutcome::Stopped);
    EXPECT_EQ(rows(queued.at(i)), 0);
  }
  EXPECT_TRUE(log.text().contains("5 queued event(s) not written")) << log.text().toStdString();
  EXPECT_TRUE(log.text().contains("event writer 1 finished"));
}

TEST_F(EventBatchWriterTest, ManySubmittersEveryCommittedEventIsStoredOnce) {
  ASSERT_TRUE(db.conn().exec("delete from sgn"));
  TEventBatchWriter writer(db.params(), 3, DummyLogger(), nullptr);
  std::atomic<int> committed{0}, other{0};
  std::vector<std::thread> threads;
  // Eight threads each store 50 events for their own object (1 + t % 8 is t + 1 for t below 8), so
  // 400 calls compete for three writer threads.
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int e = 1; e <= 50; ++e) {
        TBatchEvent ev = event(BuildContactIdText(1 + t % 8, 130, 1, 1, e));
        if (e % 10 == 0) {  // a channel event without a Contact ID form goes the same way
          ev.kind = TBatchEvent::Kind::Direct;
          ev.messageId = 999513;
          ev.objectId = 1 + t % 8;
          ev.note = QString("undecoded %1/%2").arg(t).arg(e);
        }
        (writer.store(ev) == TBatchOutcome::Committed ? committed : other)++;
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(other.load(), 0);
  // 8 × 50 = 400 calls, and all of them committed.
  EXPECT_EQ(committed.load(), 400);
  // Every tenth event is direct, 5 per thread, so 40 in all go under messageId 999513. The other
  // 360 are the Contact ID events counted by the query on 1301.
  EXPECT_EQ(db.scalar("select count(*) from sgn where id_mes=1301"), 360);
  EXPECT_EQ(db.scalar("select count(*) from sgn where id_mes=999513"), 40);
  // Eight submitting threads must not push the writer past three connections, the number of its
  // threads.
  EXPECT_LE(writer.connections(), 3);
}

}  // namespace
