// The caller-number receiver station: the test plays the receiver on a pseudo-terminal; each
// caller line becomes the configured message of the caller's object and is acknowledged once
// stored.
#include <iostream>

#include "gathex/serial/social.h"
#include "tests/gathex/serial/stationfixture.h"
#include "tests/support/refusedinserts.h"

namespace {

// Runs a real station thread against a pseudo-terminal for each test, while the database is shared
// by all tests and reset in SetUp.
class SocialStationTest : public StationFixture {
 protected:
  static TestDatabase& db() {
    static TestDatabase d(QStringLiteral("serial_social"));
    return d;
  }
  void SetUp() override {
    StationFixture::SetUp();
    ASSERT_TRUE(db().ok()) << db().error().toStdString();
    // Empties the event tables and recreates object 50 carrying 380441234567, the number the first
    // cases expect to resolve to that object.
    for (const char* sql : {"delete from sgn", "delete from arc", "update mes set ID_GEN=1, ID_CONVERT=1",
                            "delete from obj where id = 50",
                            "insert into obj (id, obj, id_obs, d5, s17) values (50, 'Склад', 1, '2006-01-01', "
                            "'380441234567')"})
      ASSERT_TRUE(db().conn().exec(QString::fromUtf8(sql))) << sql;
    m_station = std::make_unique<TSocialThread>(settingsFor(24, m_pty.devicePath()));
    m_station->setDatabaseParams(db().params());
    m_station->setOpenRetryMs(100);
    m_station->setLineWaitMs(500);
    m_station->start();
    // Cases start only once the station's log reports the port open.
    ASSERT_TRUE(WaitForLog([&] { return m_station->logFileName(); }, QStringLiteral("Успешно открыли COM порт")));
  }
  void TearDown() override {
    if (HasFailure()) std::cerr << fileText(m_station->logFileName()).toStdString() << std::endl;
    // The thread is stopped and waited for, so it is finished before the next SetUp rewrites the
    // tables.
    m_station->terminateStation();
    WaitUntil([&] { return m_station->isFinished(); });
  }
  // The highest sgn id before a line is sent, so only rows stored for that line are read; an empty
  // table gives 0.
  qint64 lastId() { return std::max<qint64>(0, db().scalar(QStringLiteral("select coalesce(max(id), 0) from sgn"))); }

  std::unique_ptr<TSocialThread> m_station;
};

TEST_F(SocialStationTest, CallerLinesBecomeTheObjectsMessage) {
  struct Case {
    QByteArray line;
    bool stored;
    int idObj;
    QString phone;
  };
  // An unknown number is still stored, with id_obj -1, and a leading ACK byte is ignored.
  // Non-caller lines get an ACK but no row.
  const Case kCases[] = {
      {"Phone-\"380441234567\"", true, 50, "380441234567"},
      {"\x06Phone-\"380441234567\"", true, 50, "380441234567"},
      {"Phone-\"0123\"", true, -1, "0123"},
      {"5041 180050E40002001", false, 0, {}},  // not a caller line: acknowledged and dropped
      {"garbage", false, 0, {}},
  };
  int acks = 0;
  QByteArray wire;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line.toStdString());
    const qint64 before = lastId();
    sendLine(c.line);
    ++acks;
    // Every case, stored or not, costs exactly one ACK. readAcks asks only for the ones not yet
    // seen, and the running total shows that no extra ACK came.
    wire += readAcks(acks - wire.count(kSurgardACK));
    EXPECT_EQ(wire.count(kSurgardACK), acks);
    TIterator it;
    ASSERT_TRUE(db().conn().open(QStringLiteral("select id_mes, id_obj, phone, comn from sgn where id > :id"),
                                 {{QStringLiteral("id"), before}}, &it));
    EXPECT_EQ(it.Getcount(), c.stored ? 1 : 0);
    if (!c.stored || !it.next()) continue;
    EXPECT_EQ(it.getInt(QStringLiteral("id_mes")), 1201);
    EXPECT_EQ(it.getInt(QStringLiteral("id_obj")), c.idObj);
    EXPECT_EQ(it.getString(QStringLiteral("phone")), c.phone);
    // comn holds the device path of the port the line arrived on.
    EXPECT_EQ(it.getString(QStringLiteral("comn")), m_pty.devicePath());
  }
}

// A trigger refuses the row, so no ACK may arrive within 1500 ms and the log must say why. Once
// inserts are allowed, the repeated line is stored exactly once.
TEST_F(SocialStationTest, RefusedRowIsNotAcknowledged) {
  TRefusedInserts refuse(db().conn(), QStringLiteral("sgn"), QStringLiteral("new.phone = '380441234567'"));
  ASSERT_TRUE(refuse.ok());
  sendLine("Phone-\"380441234567\"");
  EXPECT_FALSE(readAcks(1, 1500).contains(kSurgardACK));
  EXPECT_TRUE(WaitForLog([&] { return m_station->logFileName(); },
                         QStringLiteral("Событие не записано, подтверждение не отправлено")));
  refuse.allow();
  sendLine("Phone-\"380441234567\"");  // the receiver repeats it
  EXPECT_TRUE(readAcks(1).contains(kSurgardACK));
  EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from sgn where phone = '380441234567'")), 1);
}

}  // namespace
