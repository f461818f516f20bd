#include <QDateTime>
#include <thread>

#include "gathex/intake/heldevents.h"
#include "gathex/intake/intake.h"
#include "tests/gathex/intake/intakefixture.h"
#include "tests/support/refusedinserts.h"

namespace {

const QDateTime kNow(QDate(2026, 6, 1), QTime(12, 0, 0));

class HeldEventsDb : public IntakeFixture {
 protected:
  void SetUp() override {
    IntakeFixture::SetUp();
    ASSERT_TRUE(exec("delete from sgn_held"));
  }
  THeldEvent held(const QString& cid, int partition, int releaseInSec) {
    THeldEvent e;
    e.objectId = 1234;
    e.partition = partition;
    e.contactId = cid;
    e.realDate = kNow;
    e.releaseAt = kNow.addSecs(releaseInSec);
    e.comment = QStringLiteral("TCP3057");
    e.phone = QStringLiteral("10.0.0.5");
    EXPECT_TRUE(HoldEvent(m_db.conn(), log(), &e, kNow));
    EXPECT_GT(e.id, 0);
    return e;
  }
  qint64 stored(const QString& cid) {
    return m_db.scalar(QStringLiteral("select count(*) from sgn where str1=:c"), {{QStringLiteral("c"), cid}});
  }
};

const QString kP1a = QStringLiteral("123418113001015E");
const QString kP1b = QStringLiteral("123418113001016D");
const QString kP2 = QStringLiteral("123418113002015D");

}  // namespace

// Only what is due goes out, as an ordinary event with the terminal's time, comment and address;
// an opening cancels its own partition only.
TEST_F(HeldEventsDb, DueEventsAreReleasedAndOpeningsCancelTheirPartition) {
  held(kP1a, 1, -5);
  held(kP1b, 1, 20);
  held(kP2, 2, 20);
  EXPECT_EQ(ReleaseDueHeldEvents(m_db.conn(), log(), kNow), 1);
  EXPECT_EQ(stored(kP1a), 1);
  EXPECT_EQ(stored(kP1b), 0);
  EXPECT_EQ(scalar("select count(*) from sgn where str1='123418113001015E' and comn='TCP3057' and "
                   "phone='10.0.0.5' and real_date='2026-06-01 12:00:00' and id_mes=1301"), 1);
  EXPECT_EQ(scalar("select count(*) from alarms"), 1);  // the released event is a full alarm
  ASSERT_TRUE(CancelHeldEvents(m_db.conn(), log(), 1234, 1));
  EXPECT_EQ(scalar("select count(*) from sgn_held"), 1);
  EXPECT_EQ(ReleaseDueHeldEvents(m_db.conn(), log(), kNow.addSecs(60)), 1);
  EXPECT_EQ(stored(kP1b), 0);
  EXPECT_EQ(stored(kP2), 1);
  EXPECT_EQ(scalar("select count(*) from sgn_held"), 0);
}

// Two releasers of one row (a connection and the periodic thread) store it once.
TEST_F(HeldEventsDb, ConcurrentReleasesStoreOnce) {
  const THeldEvent e = held(kP1a, 1, -1);
  auto other = m_db.connect();
  ASSERT_TRUE(other);
  bool a = false, b = false;
  std::thread t([&] { a = ReleaseHeldEvent(*other, DummyLogger(), e.id); });
  b = ReleaseHeldEvent(m_db.conn(), log(), e.id);
  t.join();
  EXPECT_TRUE(a);
  EXPECT_TRUE(b);
  EXPECT_EQ(stored(kP1a), 1);
  EXPECT_EQ(ReleaseHeldEvent(m_db.conn(), log(), e.id), true);  // gone: nothing to do
  EXPECT_EQ(stored(kP1a), 1);
}

// A release whose event cannot be stored keeps the held row: nothing is lost, and the next
// release stores it.
TEST_F(HeldEventsDb, FailedReleaseKeepsTheRow) {
  const THeldEvent e = held(kP1a, 1, -1);
  {
    TRefusedInserts refuse(m_db.conn(), QStringLiteral("sgn"), TRefusedInserts::eventText(kP1a));
    ASSERT_TRUE(refuse.ok());
    EXPECT_FALSE(ReleaseHeldEvent(m_db.conn(), log(), e.id));
    EXPECT_EQ(ReleaseDueHeldEvents(m_db.conn(), log(), kNow), -1);
  }
  EXPECT_EQ(stored(kP1a), 0);
  EXPECT_EQ(scalar("select count(*) from sgn_held"), 1);
  EXPECT_EQ(ReleaseDueHeldEvents(m_db.conn(), log(), kNow), 1);
  EXPECT_EQ(stored(kP1a), 1);
  EXPECT_EQ(scalar("select count(*) from sgn_held"), 0);
}

TEST_F(HeldEventsDb, ReadBackInOrder) {
  held(kP1a, 1, 10);
  held(kP2, 2, 5);
  QList<THeldEvent> rows;
  ASSERT_TRUE(ReadHeldEvents(m_db.conn(), log(), 1234, &rows));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].contactId, kP1a);
  EXPECT_EQ(rows[0].releaseAt, kNow.addSecs(10));
  EXPECT_EQ(rows[1].partition, 2);
  EXPECT_EQ(rows[1].phone, QStringLiteral("10.0.0.5"));
}
