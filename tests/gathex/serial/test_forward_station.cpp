// The forwarding station plays a Sur-Gard receiver towards another monitoring program: the test
// plays that program on a pseudo-terminal, reading lines and acknowledging them.
#include <iostream>

#include "gathex/serial/databasetosurgard.h"
#include "tests/gathex/serial/stationfixture.h"

namespace {

class ForwardStationTest : public StationFixture {
 protected:
  void SetUp() override {
    StationFixture::SetUp();
    ASSERT_TRUE(db().ok()) << db().error().toStdString();
    ASSERT_TRUE(db().conn().exec(QStringLiteral("delete from sgn")));
  }
  void TearDown() override {
    if (m_station && HasFailure())
      std::cerr << fileText(m_station->logFileName()).toStdString() << std::endl;
    stopStation();
  }
  void stopStation() {
    if (!m_station) return;
    m_station->terminateStation();
    WaitUntil([&] { return m_station->isFinished(); });
    m_station.reset();
  }
  void startStation(bool resetAlarms) {
    TStationSettings s = settingsFor(13, m_pty.devicePath());
    s.values.setText(QStringLiteral("TimeOutSend"), QStringLiteral("0"));
    s.values.setChecked(QStringLiteral("cbResetAlarm"), resetAlarms);
    m_station = std::make_unique<TDataBaseToSurgard>(s);
    m_station->setDatabaseParams(db().params());
    m_station->setClock([this] { return m_now.load(); });
    m_station->start();
    ASSERT_TRUE(WaitForLog([&] { return m_station->logFileName(); },
                           QStringLiteral("Успешно открыли COM порт")));
  }
  qint64 addEvent(const QString& str2, const QString& comn, int idPr = 1) {
    EXPECT_TRUE(db().conn().exec(
        QStringLiteral("insert into sgn (id_mes, id_obj, id_pr, str1, str2, comn) values "
                       "(1301, 50, :id_pr, '005018113001003', :str2, :comn)"),
        {{QStringLiteral("id_pr"), idPr}, {QStringLiteral("str2"), str2}, {QStringLiteral("comn"), comn}}))
        << db().conn().lastError().toStdString();
    return db().conn().lastInsertId();
  }
  int mark(qint64 id) {
    return int(db().scalar(QStringLiteral("select id_pr from sgn where id=:id"), {{QStringLiteral("id"), id}}));
  }
  // One line as the other program receives it (without its DC4).
  QByteArray nextLine() {
    QByteArray got = readWhile([](const QByteArray& b) { return !b.contains(kSurgardDC4); });
    EXPECT_TRUE(got.endsWith(kSurgardDC4)) << got.toStdString();
    got.chop(1);
    return got;
  }
  void ack() { ASSERT_TRUE(m_pty.write(QByteArray(1, kSurgardACK))); }
  // Lets the station make a few idle passes; true when nothing was sent meanwhile.
  bool quietFor(int passes) {
    const int start = m_station->passes();
    QByteArray got;
    WaitUntil([&] {
      got += m_pty.read(5);
      return m_station->passes() >= start + passes;
    });
    return got.isEmpty();
  }

  static TestDatabase& db() {
    static TestDatabase d(QStringLiteral("serial_forward"));
    return d;
  }
  std::atomic<qint64> m_now{1'000'000};
  std::unique_ptr<TDataBaseToSurgard> m_station;
};

TEST_F(ForwardStationTest, StoredEventsGoOutInOrderWithTheirPortDigitAndAreMarked) {
  const qint64 first = addEvent(QStringLiteral("5011 180050E40002001"), QStringLiteral("COM3"));
  const qint64 skipped = addEvent(QStringLiteral("5011 180050E40002002"), QStringLiteral("COM3"), 2);
  const qint64 broken = addEvent(QStringLiteral("5011 18"), QStringLiteral("COM1"));
  const qint64 second = addEvent(QStringLiteral("5011 180050R40002001"), QStringLiteral("COM12"));
  const qint64 third = addEvent(QStringLiteral("5011 180050E13001003"), QStringLiteral("ttyS0"));
  startStation(true);

  // Without an ACK within 5 s the same line goes out again.
  EXPECT_EQ(nextLine(), QByteArray("5013 180050E40002001"));
  EXPECT_EQ(nextLine(), QByteArray("5013 180050E40002001"));
  EXPECT_EQ(mark(first), 1);
  ack();
  struct Case {
    qint64 id;
    QByteArray line;
  };
  const Case kCases[] = {{second, "501C 180050R40002001"}, {third, "5011 180050E13001003"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line.toStdString());
    EXPECT_EQ(nextLine(), c.line);
    ack();
  }
  EXPECT_TRUE(WaitUntil([&] { return mark(third) == 2; }));
  EXPECT_EQ(mark(first), 2);
  EXPECT_EQ(mark(second), 2);
  EXPECT_EQ(mark(skipped), 2);  // never picked up: it was not waiting to be forwarded
  // A line that cannot be rebuilt is marked so that it is not tried again, and logged.
  EXPECT_EQ(mark(broken), 2);
  EXPECT_TRUE(fileText(m_station->logFileName())
                  .contains(QStringLiteral("Неверный формат события: [5011 18] cid=[005018113001003]")));
  EXPECT_EQ(m_station->successes(), 3);
  EXPECT_EQ(m_station->errors(), 2);  // one unacknowledged line, one broken row
}

TEST_F(ForwardStationTest, WithoutResettingAlarmsRowsGetTheirOwnMark) {
  const qint64 id = addEvent(QStringLiteral("5011 180050E40002001"), QStringLiteral("COM2"));
  startStation(false);
  EXPECT_EQ(nextLine(), QByteArray("5012 180050E40002001"));
  ack();
  EXPECT_TRUE(WaitUntil([&] { return mark(id) == 111000; }));
}

TEST_F(ForwardStationTest, HeartbeatOnlyAfterThirtySecondsWithNothingToSend) {
  startStation(true);
  EXPECT_TRUE(quietFor(2));
  m_now += 29000;  // not yet: more than 29 s must pass
  EXPECT_TRUE(quietFor(2));
  m_now += 1;
  EXPECT_EQ(nextLine(), QByteArray("1011           @    "));
  ack();
  EXPECT_TRUE(WaitUntil([&] { return m_station->successes() == 1; }));
  EXPECT_TRUE(quietFor(2));  // the heartbeat clock started over

  // Pending events go out instead of heartbeats however long the silence was.
  addEvent(QStringLiteral("5011 180050E40002001"), QStringLiteral("COM4"));
  m_now += 60000;
  EXPECT_EQ(nextLine(), QByteArray("5014 180050E40002001"));
  ack();
  // Nothing left: the heartbeat comes on the next idle pass, since 60 s have passed.
  EXPECT_EQ(nextLine(), QByteArray("1011           @    "));
  ack();
}

}  // namespace
