// Which archived events the scanner queues, against the real server.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "bridgell/core/context.h"
#include "bridgell/core/eventreader.h"
#include "bridgell/core/inforeader.h"
#include "bridgell/core/sgnscanner.h"
#include "shared/dovuz/dovuzqueue.h"
#include "tests/support/testdb.h"

namespace {

// Copies the test database's connection settings and the given age limit into a TConfig; every
// other setting keeps TConfig's own value.
TConfig configFor(const TestDatabase& db, int scanDays) {
  TConfig cfg;
  const TDBParams p = db.params();
  cfg.db_host = p.host;
  cfg.db_port = p.port;
  cfg.db_name = p.database;
  cfg.db_user = p.user;
  cfg.db_password = p.password;
  cfg.scan_days = scanDays;
  return cfg;
}

// Short timings keep retries and connection attempts from slowing the tests: a 10 ms step, a 200
// ms pause between retries and a 1 s connect timeout.
TBridgellTimings quick() {
  TBridgellTimings t;
  t.stepMs = 10;
  t.retryPauseMs = 200;
  t.connectTimeoutMs = 1000;
  return t;
}

// Each test gets its own "dovuzscan" database from TestDatabase and a temporary folder for the
// service log; SetUp fills in the gateways, objects, message codes and names the tests rely on.
class ScannerTest : public ::testing::Test {
 protected:
  // An ASSERT here ends the test at once when the database could not be prepared, and prints the
  // reason.
  void SetUp() override {
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    TDBConnection& c = db.conn();
    // Gateway 1 runs (its link cannot reach anything, which does not matter here); 2 is deleted.
    ASSERT_TRUE(c.exec(QStringLiteral(
        "insert into dovuz_gateways (id, name, host, port, cert, root_cert, `key`, deleted) values "
        "(1, 'main', '127.0.0.1', 9, '/none.crt', '/none.crt', '/none.key', 0), "
        "(2, 'old', '127.0.0.1', 9, '/none.crt', '/none.crt', '/none.key', 1)")));
    // 10: gateway 1, types 0 and 1; 11: no gateway; 12: deleted gateway; 13: gateway 1, type 5 only.
    ASSERT_TRUE(c.exec(QStringLiteral(
        "insert into obj (id, obj, guid, dovuz_gateway_id, dovuz_messages_mask) values "
        "(10, 'Магазин', 'GUID-10', 1, 3), (11, 'Кафе', 'GUID-11', 0, 131071), "
        "(12, 'Склад', 'GUID-12', 2, 131071), (13, 'Банк', 'GUID-13', 1, 32)")));
    // Message 1101 converts to type 1 and 3021 to type 0. Every other message gets -1, and the
    // tests treat such events as not converted (events 103 and 107 are never queued).
    ASSERT_TRUE(c.exec(QStringLiteral(
        "update mes set dovuz_code = case id when 1101 then 1 when 3021 then 0 else -1 end")));
    // Only partition 1 and zone 4 of object 10 get names, so event 102 (partition 2, zone 9) gets
    // a card with bare numbers.
    ASSERT_TRUE(c.exec(QStringLiteral("insert into razdel (id_obj, n, razdel) values (10, 1, 'Торговый зал')")));
    ASSERT_TRUE(c.exec(QStringLiteral("insert into zon (id_obj, id_key, zon) values (10, 4, 'Витрина')")));
  }

  // real_date is fixed so that event_time can be compared exactly. sdate is set relative to the
  // server's now() by daysAgo, and the age-limit test varies only this value.
  void addEvent(int sgnId, int obj, int mes, int daysAgo = 0, int part = 1, int zone = 4) {
    ASSERT_TRUE(db.conn().exec(
        QStringLiteral("insert into arc (id_sgn, id_obj, id_mes, razdel, zona, real_date, sdate) values "
                       "(:sgn, :obj, :mes, :part, :zone, '2026-04-05 06:07:08', "
                       "now() - interval :days day)"),
        {{"sgn", sgnId}, {"obj", obj}, {"mes", mes}, {"part", part}, {"zone", zone}, {"days", daysAgo}}));
  }

  // A context whose gateway links and object settings have been read once.
  std::unique_ptr<TBridgellContext> loadedContext(int scanDays) {
    // The log is opened in the temporary folder so that the workers have a file to write to.
    auto ctx = std::make_unique<TBridgellContext>(configFor(db, scanDays), quick());
    ctx->log.open(logDir.filePath(QStringLiteral("Bridgell.log")));
    // The reload fills ctx->state with the gateway links and object settings, which the scanner
    // and event reader consult. EXPECT is used because ASSERT cannot appear in a function that
    // returns a value.
    TDovuzInfoReader reader(ctx->env(), ctx->db, ctx->state);
    EXPECT_TRUE(reader.reload());
    return ctx;
  }

  TestDatabase db{QStringLiteral("dovuzscan")};
  QTemporaryDir logDir;
};

// Object 10 has mask 3 (bits 0 and 1), so type 1 passes: 3 & (1 << 1) = 2. Object 13 has mask 32,
// and 32 & 2 = 0, so event 106 is dropped. Only 101 and 102 meet every condition.
TEST_F(ScannerTest, QueuesOnlyEventsOfRunningGatewaysWhoseTypeTheObjectSends) {
  addEvent(101, 10, 1101);          // type 1, bit 1 set: sent
  addEvent(102, 10, 3021, 0, 2, 9); // type 0, bit 0 set: sent; partition and zone without names
  addEvent(103, 10, 1103);          // not converted
  addEvent(104, 11, 1101);          // object without gateway
  addEvent(105, 12, 1101);          // gateway deleted
  addEvent(106, 13, 1101);          // type 1 not in the object's mask
  addEvent(107, 10, 999610);        // a system message never converts
  addEvent(108, 777, 1101);         // unknown object

  auto ctx = loadedContext(1);
  TDovuzSGNScanner scanner(ctx->env(), ctx->db, ctx->state, ctx->config.scan_days);
  // With an empty queue, charge leaves the starting point at 0, so the first scan reads every
  // archived event within the age limit.
  ASSERT_TRUE(scanner.charge());
  EXPECT_EQ(scanner.lastProcessed(), 0);
  // scanOnce returns the number of rows queued. lastProcessed moves to 108, the highest id
  // examined, which includes the skipped events, so the next scan does not read them again.
  EXPECT_EQ(scanner.scanOnce(), 2);
  EXPECT_EQ(scanner.lastProcessed(), 108);
  EXPECT_EQ(scanner.scanOnce(), 0);  // nothing is queued twice

  auto conn = db.connect();
  int last = 0;
  TDovuzMessageArray queued;
  // A separate connection reads the queue the way another client would; the rows come back in
  // sgn_id order, 101 then 102.
  ASSERT_TRUE(DovuzReadQueued(*conn, &last, &queued));
  ASSERT_EQ(queued.size(), 2);
  EXPECT_EQ(queued[0].sgn_id, 101);
  EXPECT_EQ(queued[0].event_type, 1);
  EXPECT_EQ(queued[0].gateway_id, 1);
  EXPECT_EQ(queued[0].automatic, 1);
  EXPECT_EQ(queued[0].source_guid, QStringLiteral("GUID-10"));
  // The info text is the message name. The card joins the object id, the code, that name, and the
  // partition and zone with their names where SetUp gave them.
  EXPECT_EQ(queued[0].event_info, QStringLiteral("Пожарная тревога"));
  EXPECT_EQ(queued[0].event_card,
            QStringLiteral("[10]: (код: 1101) Пожарная тревога, раздел 1 (Торговый зал), зона 4 (Витрина)"));
  // The event time comes from real_date, not from sdate.
  EXPECT_EQ(queued[0].event_time, QDateTime(QDate(2026, 4, 5), QTime(6, 7, 8)));
  EXPECT_EQ(queued[1].sgn_id, 102);
  EXPECT_EQ(queued[1].event_type, 0);
  EXPECT_EQ(queued[1].event_card, QStringLiteral("[10]: (код: 3021) Разряд аккумулятора, раздел 2, зона 9"));

  // A restart starts after the highest event already queued.
  TDovuzSGNScanner again(ctx->env(), ctx->db, ctx->state, ctx->config.scan_days);
  // A new scanner resumes after the highest sgn_id already in the queue (102), not after 108.
  // Events 103–108 are then read again, but none of them pass the filter.
  ASSERT_TRUE(again.charge());
  EXPECT_EQ(again.lastProcessed(), 102);
}

// scan_days 0 means no limit, so an event 400 days old is still queued. With 1 day, events from
// today and yesterday pass and one from 3 days ago does not. With 7 days, 6 days passes and 9 does
// not.
TEST_F(ScannerTest, AgeLimitCountsWholeDaysFromTheStartOfToday) {
  struct Case {
    int scanDays;
    int daysAgo;
    bool queued;
  };
  const Case kCases[] = {{1, 0, true}, {1, 1, true}, {1, 3, false}, {0, 400, true}, {7, 6, true}, {7, 9, false}};
  int sgn = 200;
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "scan_days=" << c.scanDays << " age=" << c.daysAgo);
    // Clearing both tables each round leaves exactly one event per case, and no queued row from an
    // earlier case moves the starting point.
    ASSERT_TRUE(db.conn().exec(QStringLiteral("delete from arc")));
    ASSERT_TRUE(db.conn().exec(QStringLiteral("delete from dovuz_queued")));
    // The pre-increment gives every case a fresh id, starting at 201.
    addEvent(++sgn, 10, 1101, c.daysAgo);
    auto ctx = loadedContext(c.scanDays);
    TDovuzSGNScanner scanner(ctx->env(), ctx->db, ctx->state, ctx->config.scan_days);
    EXPECT_EQ(scanner.scanOnce(), c.queued ? 1 : 0);
  }
}

// Renaming the queue table makes the queue writes fail while the archive can still be read.
TEST_F(ScannerTest, EventThatCannotBeQueuedIsReadAgain) {
  addEvent(301, 13, 1101);  // skipped
  addEvent(302, 10, 1101);  // sent
  addEvent(303, 10, 1101);  // sent
  auto ctx = loadedContext(1);
  TDovuzSGNScanner scanner(ctx->env(), ctx->db, ctx->state, ctx->config.scan_days);
  ASSERT_TRUE(db.conn().exec(QStringLiteral("rename table dovuz_queued to dovuz_queued_away")));
  EXPECT_EQ(scanner.scanOnce(), 0);
  // Event 301 is skipped without a write, so it counts as processed. Writing 302 fails, so the
  // scan stops below it and 302 will be read again.
  EXPECT_EQ(scanner.lastProcessed(), 301);  // stopped before 302
  ASSERT_TRUE(db.conn().exec(QStringLiteral("rename table dovuz_queued_away to dovuz_queued")));
  // After the table is restored, 302 and 303 are queued. The count of 2 shows that nothing was
  // written twice.
  EXPECT_EQ(scanner.scanOnce(), 2);
  EXPECT_EQ(scanner.lastProcessed(), 303);
  EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from dovuz_queued")), 2);
}

TEST_F(ScannerTest, EventArchivedLateBelowTheLastHandledIsQueuedOnce) {
  addEvent(401, 10, 1101);
  addEvent(403, 10, 1101);
  auto ctx = loadedContext(1);
  qint64 now = 0;
  // An injected clock stays at 0 until the test sets it, which keeps the grace period for gaps
  // under the test's control. The first value of the pair, 60000, is the clock value the test
  // later advances to.
  TDovuzSGNScanner scanner(ctx->env(), ctx->db, ctx->state, ctx->config.scan_days, {60000, 100},
                           [&] { return now; });
  // Emptying the queue makes charge start from 0.
  ASSERT_TRUE(db.conn().exec(QStringLiteral("delete from dovuz_queued")));
  ASSERT_TRUE(scanner.charge());
  EXPECT_EQ(scanner.scanOnce(), 2);
  EXPECT_EQ(scanner.lastProcessed(), 403);
  // 402 lands below lastProcessed (403) but inside the gap left between 401 and 403, so it is
  // still picked up.
  addEvent(402, 10, 1101);  // committed after 403 had been handled
  EXPECT_EQ(scanner.scanOnce(), 1);
  EXPECT_EQ(scanner.scanOnce(), 0);
  EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from dovuz_queued where sgn_id=402")), 1);
  // A gap that stays empty past the grace period is given up.
  now = 60000;
  // With the clock at 60000, the first value given to the scanner, this scan queues nothing.
  EXPECT_EQ(scanner.scanOnce(), 0);
  addEvent(404, 10, 1101);
  EXPECT_EQ(scanner.scanOnce(), 1);
  // Four rows in total: 401, 403, 402 and 404, each queued once.
  EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from dovuz_queued")), 4);
}

TEST_F(ScannerTest, EventReaderWaitsForNewGatewaysAndGivesUpDeletedOnes) {
  auto ctx = loadedContext(1);  // links: gateway 1 only
  auto conn = db.connect();
  conn->setCp1251Texts(false);
  struct Case {
    int gateway;
    int sgn;
  };
  // 2 is deleted; 3 is added after the last refresh; 1 runs.
  const Case kCases[] = {{2, 1}, {1, 2}, {3, 3}, {1, 4}};
  for (const Case& c : kCases) {
    TDovuzMessage m;
    m.event_guid = NewDovuzGuid();
    m.gateway_id = c.gateway;
    m.sgn_id = c.sgn;
    // The messages go straight into the queue, without the scanner.
    ASSERT_TRUE(DovuzQueueMessage(*conn, m));
  }
  // Gateway 3 is added only after loadedContext read the links, so the state has no link for it
  // yet.
  ASSERT_TRUE(db.conn().exec(QStringLiteral(
      "insert into dovuz_gateways (id, name, host, port, deleted) values (3, 'new', '127.0.0.1', 9, 0)")));

  TDovuzEventReader reader(ctx->env(), ctx->db, ctx->state);
  reader.readOnce();
  reader.readOnce();  // the held-back message is read again, not given up
  // After two reads, only sgn 1, the message for the deleted gateway, has moved to dovuz_failed.
  EXPECT_EQ(db.scalar(QStringLiteral("select group_concat(sgn_id) from dovuz_failed")), 1);
  // The other three rows stay queued, including the one held back for gateway 3.
  EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from dovuz_queued where sgn_id in (2, 3, 4)")), 3);

  // Once the link of gateway 3 exists its message and the one after it go out.
  TDovuzInfoReader info(ctx->env(), ctx->db, ctx->state);
  // The reload reads gateway 3 and creates its link in the shared state.
  ASSERT_TRUE(info.reload());
  reader.readOnce();
  // No further message fails once gateway 3 is known.
  EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from dovuz_failed")), 1);
  EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from dovuz_queued")), 3);
}

}  // namespace
