// The conversion table, the per-object settings and the queue tables against the real server.
#include <gtest/gtest.h>

#include "shared/db/dbconnection.h"
#include "shared/dovuz/acidtodovuztable.h"
#include "shared/dovuz/dovuzobjectlist.h"
#include "shared/dovuz/dovuzqueue.h"
#include "shared/dovuz/manualmessage.h"
#include "tests/support/testdb.h"

namespace {

// Each test gets the TestDatabase named "dovuzq". The code under test uses `conn`, its own
// connection, while db.conn() and db.scalar() set up rows and check results from outside it.
class DovuzQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    conn = db.connect();
    ASSERT_TRUE(conn);
    conn->setCp1251Texts(false);
  }

  // Builds a message whose texts hold quotes, a backslash, SQL keywords, a check mark and
  // Cyrillic, so a round trip through the queue shows whether each text is stored as data and
  // comes back unchanged; the GUID is new on every call.
  TDovuzMessage sample(int sgnId) const {
    TDovuzMessage m;
    m.event_guid = NewDovuzGuid();
    m.event_type = 7;
    m.event_time = QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6));
    m.source_guid = QStringLiteral("obj'guid\\");
    m.event_info = QStringLiteral("Тревога'); delete from dovuz_queued; -- ✓");
    m.event_card = QStringLiteral("[5]: (код: 3021) Тревога, раздел 1 (O'Neil), зона 2 (Ёлка)");
    m.gateway_id = 2;
    m.sgn_id = sgnId;
    m.automatic = 1;
    return m;
  }

  TestDatabase db{QStringLiteral("dovuzq")};
  std::unique_ptr<TDBConnection> conn;
};

TEST_F(DovuzQueueTest, ConversionTableReadsOnlyValidPairsAndDefaultsRestore) {
  // 1101 gets type 14, and three extra rows cover an id above 9999, a type above 16 and a null
  // type; load must keep only rows with id 1..9999 and type 0..16 and return how many it kept.
  ASSERT_TRUE(db.conn().exec(QStringLiteral("update mes set dovuz_code = 14 where id = 1101")));
  ASSERT_TRUE(db.conn().exec(
      QStringLiteral("insert into mes (id, mes, dovuz_code) values (99990, 'system', 3), (4242, 'big', 17), "
                     "(4243, 'none', null) on duplicate key update dovuz_code = values(dovuz_code)")));
  TACIDToDovuzTable table;
  const int kept = table.load(*conn);
  EXPECT_EQ(kept, table.count());
  EXPECT_EQ(kept, db.scalar(QStringLiteral("select count(*) from mes where id between 1 and 9999 "
                                           "and dovuz_code between 0 and 16")));
  EXPECT_EQ(table.convert(1101), 14);
  EXPECT_EQ(table.convert(99990), -1);
  EXPECT_EQ(table.convert(4242), -1);
  EXPECT_EQ(table.convert(4243), -1);

  // After the restore, a code counts only as a default pair present in mes: 1101 goes back from 14
  // to 1, and neither the 17 on 4242 nor the 3 on 99990 counts as a type any more.
  const TResult restored = RestoreDovuzDefaultCodes(*conn);
  ASSERT_TRUE(restored.ok()) << restored.text().toStdString();
  ASSERT_GT(table.load(*conn), 0);
  // Every default pair whose message exists, and nothing else.
  EXPECT_EQ(table.count(), db.scalar(QStringLiteral("select count(*) from mes where dovuz_code >= 0")));
  EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from mes where dovuz_code between 0 and 16 and id > 9999")), 0);
  for (const auto& [type, code] : DovuzDefaultCodes()) {
    // Defaults whose message row is absent from mes are skipped, since nothing in mes could hold
    // their type.
    if (db.scalar(QStringLiteral("select count(*) from mes where id = :id"), {{"id", code}}) == 1)
      EXPECT_EQ(table.convert(code), type) << code;
  }
  EXPECT_EQ(table.convert(1101), 1);
  EXPECT_EQ(table.convert(4242), -1);
}

TEST_F(DovuzQueueTest, ObjectSettingsSkipServiceObjects) {
  // Objects -1 and 9999 carry a gateway and a mask, but load still leaves them out, while object 0
  // is kept; 65537 is bit 0 plus bit 16, so object 15 sends types 0 and 16 but not 1.
  ASSERT_TRUE(db.conn().exec(QStringLiteral(
      "insert into obj (id, obj, dovuz_gateway_id, dovuz_messages_mask) values "
      "(-1, 'none', 1, 1), (9999, 'server', 1, 1), (0, 'zero', 2, 4), (15, 'shop', 3, 65537) "
      "on duplicate key update dovuz_gateway_id = values(dovuz_gateway_id), "
      "dovuz_messages_mask = values(dovuz_messages_mask)")));
  TDovuzObjectList list;
  ASSERT_GE(list.load(*conn), 2);
  TDovuzObjectClass s;
  EXPECT_FALSE(list.find(-1, &s));
  EXPECT_FALSE(list.find(9999, &s));
  ASSERT_TRUE(list.find(0, &s));
  EXPECT_EQ(s.dovuz_gateway_id, 2);
  ASSERT_TRUE(list.find(15, &s));
  EXPECT_EQ(s.dovuz_gateway_id, 3);
  EXPECT_TRUE(s.sends(0));
  EXPECT_TRUE(s.sends(16));
  EXPECT_FALSE(s.sends(1));
}

TEST_F(DovuzQueueTest, QueuedTextsComeBackAsTheyWere) {
  const TDovuzMessage m = sample(100);
  int id = 0;
  // The out-parameter receives the new queue row's id, which must be positive.
  ASSERT_TRUE(DovuzQueueMessage(*conn, m, &id)) << conn->lastError().toStdString();
  ASSERT_GT(id, 0);
  ASSERT_TRUE(DovuzQueueMessage(*conn, sample(101)));

  int last = 0;
  TDovuzMessageArray batch;
  // Starting from last = 0, both rows come back in queue order, and last moves to the id of the
  // final row read.
  ASSERT_TRUE(DovuzReadQueued(*conn, &last, &batch));
  ASSERT_EQ(batch.size(), 2);
  const TDovuzMessage& r = batch[0];
  EXPECT_EQ(r.id, id);
  EXPECT_EQ(r.event_guid, m.event_guid);
  EXPECT_EQ(r.event_type, 7);
  EXPECT_EQ(r.event_time, m.event_time);
  EXPECT_EQ(r.source_guid, m.source_guid);
  EXPECT_EQ(r.event_info, m.event_info);  // the quote did not end the statement; ✓ kept
  EXPECT_EQ(r.event_card, m.event_card);
  EXPECT_EQ(r.gateway_id, 2);
  EXPECT_EQ(r.sgn_id, 100);
  EXPECT_EQ(r.automatic, 1);
  EXPECT_TRUE(r.created_at.isValid());
  EXPECT_EQ(last, batch[1].id);

  // The next batch starts after the last one read.
  ASSERT_TRUE(DovuzReadQueued(*conn, &last, &batch));
  EXPECT_TRUE(batch.isEmpty());
  // The highest sgn_id handled so far is 101, from the second queued message.
  EXPECT_EQ(DovuzMaxHandledSgnId(*conn), 101);
}

TEST_F(DovuzQueueTest, OutcomeMovesTheRowExactlyOnce) {
  ASSERT_TRUE(DovuzQueueMessage(*conn, sample(200)));
  ASSERT_TRUE(DovuzQueueMessage(*conn, sample(201)));
  int last = 0;
  TDovuzMessageArray batch;
  ASSERT_TRUE(DovuzReadQueued(*conn, &last, &batch));
  ASSERT_EQ(batch.size(), 2);

  // RecordDelivered stores the given result code (3) with a delivery time and keeps created_at,
  // while RecordFailed takes no code; each call moves its row out of dovuz_queued.
  ASSERT_TRUE(DovuzRecordDelivered(*conn, batch[0], 3));
  ASSERT_TRUE(DovuzRecordFailed(*conn, batch[1]));
  EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from dovuz_queued")), 0);
  EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from dovuz_delivered where sgn_id = 200 and result_code = 3 "
                                     "and delivered_at is not null and created_at is not null")), 1);
  EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from dovuz_failed where sgn_id = 201")), 1);
  // Rows moved into dovuz_delivered and dovuz_failed still count toward the highest handled
  // sgn_id.
  EXPECT_EQ(DovuzMaxHandledSgnId(*conn), 201);
  // A live event sent by hand does not move the scanner past archived events.
  TDovuzMessage manual = sample(900);
  manual.automatic = 0;
  ASSERT_TRUE(DovuzQueueMessage(*conn, manual));
  EXPECT_EQ(DovuzMaxHandledSgnId(*conn), 201);

  // Texts survive the move too.
  TIterator it = conn->select(QStringLiteral("select event_info from dovuz_delivered"));
  ASSERT_TRUE(it.next());
  EXPECT_EQ(it.getString(QStringLiteral("event_info")), batch[0].event_info);
}

TEST_F(DovuzQueueTest, OutcomeThatCannotBeWrittenLeavesTheRowQueued) {
  ASSERT_TRUE(DovuzQueueMessage(*conn, sample(300)));
  int last = 0;
  TDovuzMessageArray batch;
  ASSERT_TRUE(DovuzReadQueued(*conn, &last, &batch));
  ASSERT_EQ(batch.size(), 1);
  // The removal from the queue is refused after the outcome row went in: both must go back.
  ASSERT_TRUE(db.conn().exec(QStringLiteral(
      "create trigger keep_queued before delete on dovuz_queued for each row "
      "signal sqlstate '45000' set message_text = 'refused'")));
  // With the trigger in place, both calls fail and neither outcome table keeps a row.
  EXPECT_FALSE(DovuzRecordDelivered(*conn, batch[0], 0));
  EXPECT_FALSE(DovuzRecordFailed(*conn, batch[0]));
  EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from dovuz_queued")), 1);
  EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from dovuz_delivered")), 0);
  EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from dovuz_failed")), 0);

  ASSERT_TRUE(db.conn().exec(QStringLiteral("drop trigger keep_queued")));
  // In the second failure the outcome table itself is missing, so the insert fails and the row
  // again stays queued.
  ASSERT_TRUE(db.conn().exec(QStringLiteral("drop table dovuz_failed")));
  EXPECT_FALSE(DovuzRecordFailed(*conn, batch[0]));
  EXPECT_EQ(db.scalar(QStringLiteral("select count(*) from dovuz_queued")), 1);
  // With dovuz_failed gone, DovuzMaxHandledSgnId gives -1, not the 300 of the row still queued.
  EXPECT_EQ(DovuzMaxHandledSgnId(*conn), -1);
}

TEST_F(DovuzQueueTest, EventSentByHandOnlyWhenNothingElseSendsIt) {
  TDBConnection& c = db.conn();
  // 20: gateway 4, sends type 2 automatically; 21: no gateway.
  ASSERT_TRUE(c.exec(QStringLiteral("insert into obj (id, obj, guid, dovuz_gateway_id, dovuz_messages_mask) values "
                                    "(20, 'Школа', 'G-20', 4, 4), (21, 'Дом', 'G-21', 0, 0)")));
  ASSERT_TRUE(c.exec(QStringLiteral("insert into zon (id_obj, id_key, zon) values (20, 3, 'Холл')")));
  ASSERT_TRUE(c.exec(QStringLiteral(
      "insert into sgn (id, id_obj, id_mes, razdel, zona, real_date) values "
      "(1, 20, 1101, 1, 3, '2026-06-07 08:09:10'), (2, 20, 1103, 1, 3, now()), (3, 21, 1101, 1, 3, now()), "
      "(4, 20, 4242, 1, 3, now()), (5, 20, 1101, 1, 3, now())")));
  TACIDToDovuzTable codes;
  codes.set(1101, 1);
  codes.set(1103, 2);
  // Queuing a message with only sgn_id set is enough to make event 5 count as already handled.
  TDovuzMessage done;
  done.sgn_id = 5;
  ASSERT_TRUE(DovuzQueueMessage(*conn, done));

  struct Case {
    int sgn;
    TDovuzManualCheck result;
  };
  // Event 1 is type 1, which object 20 does not send itself; event 2 is type 2, which it does
  // send; event 3 belongs to object 21; event 4 has code 4242, which is absent from the table;
  // event 99 does not exist.
  const Case kCases[] = {{1, TDovuzManualCheck::Ok},
                         {2, TDovuzManualCheck::SentAutomatically},
                         {3, TDovuzManualCheck::NoGateway},
                         {4, TDovuzManualCheck::NotConverted},
                         {5, TDovuzManualCheck::AlreadyHandled},
                         {99, TDovuzManualCheck::NoEvent}};
  for (const Case& k : kCases) {
    SCOPED_TRACE(k.sgn);
    TDovuzMessage m;
    EXPECT_EQ(DovuzPrepareManualMessage(*conn, k.sgn, codes, &m), k.result);
  }
  TDovuzMessage m;
  // The message prepared for event 1 is marked manual and takes the object's gateway, guid and
  // device time; its card is built from the message text in mes and the zone name in zon.
  ASSERT_EQ(DovuzPrepareManualMessage(*conn, 1, codes, &m), TDovuzManualCheck::Ok);
  EXPECT_EQ(m.automatic, 0);
  EXPECT_EQ(m.gateway_id, 4);
  EXPECT_EQ(m.event_type, 1);
  EXPECT_EQ(m.sgn_id, 1);
  EXPECT_EQ(m.source_guid, QStringLiteral("G-20"));
  EXPECT_EQ(m.event_time, QDateTime(QDate(2026, 6, 7), QTime(8, 9, 10)));
  EXPECT_EQ(m.event_card, QStringLiteral("[20]: (код: 1101) Пожарная тревога, раздел 1, зона 3 (Холл)"));
}

}  // namespace
