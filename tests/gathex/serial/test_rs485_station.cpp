// The RS-485 bus station against a simulated bus on a pseudo-terminal: polling order, events
// stored and then deleted, lost and restored devices, the daily sign of life, bad replies.
#include "gathex/serial/rs485.h"
#include "gathex/serial/rs485reply.h"
#include "gathex/serial/stationkinds.h"
#include "tests/gathex/serial/devicestationfixture.h"
#include "tests/support/refusedinserts.h"
#include "tools/serial-sim/bussim.h"

namespace {

class RS485Test : public DeviceStationFixture<TRS485> {
 protected:
  // Clears i9 on every object, so only devices added by the test are on bus 7. The port is linked
  // as COM7, and the station takes its bus number, 7, from that name.
  void SetUp() override {
    DeviceStationFixture::SetUp();
    ASSERT_TRUE(db().conn().exec(QStringLiteral("update obj set i9 = 0")));
    linkPortAs(QStringLiteral("COM7"));  // bus 7
    // The simulated bus answers on m_line, the other end of the station's port.
    m_bus = std::make_unique<TBusSim>(m_line);
  }
  // The fixture's TearDown ends the station before the bus simulator goes away.
  void TearDown() override {
    DeviceStationFixture::TearDown();
    m_bus.reset();
  }
  // Objects on this station's bus, each a simulated device.
  void addDevices(const QList<int>& ids) {
    for (int id : ids) {
      addObject(id);
      ASSERT_TRUE(db().conn().exec(QStringLiteral("update obj set i9 = :bus where id = :id"),
                                   {{QStringLiteral("bus"), 7},
                                    {QStringLiteral("id"), id}}));
      m_bus->addDevice(id);
    }
  }
  // The reply timeout defaults to 60 ms. The station's clock reads m_now, so the test sets the
  // time of day.
  void start(int replyMs = 60) {
    m_bus->start();
    startStation(kKindRS485, [&](TRS485& s) {
      s.setReplyTimeoutMs(replyMs);
      s.setClock([this] { return QDateTime::fromMSecsSinceEpoch(m_now.load()); });
    });
  }
  // Counts n cycles from the current count, waiting up to 60 seconds.
  bool cycles(int n) {
    const int target = m_station->cycles() + n;
    return WaitUntil([&] { return m_station->cycles() >= target; }, 60000);
  }
  // Milliseconds since the epoch at the given time on one fixed day.
  static qint64 at(int hour, int minute) {
    return QDateTime(QDate(2026, 12, 14), QTime(hour, minute)).toMSecsSinceEpoch();
  }

  // Atomic because the station's thread reads it through the clock while the test writes it.
  std::atomic<qint64> m_now{at(10, 0)};
  std::unique_ptr<TBusSim> m_bus;
};

// 30 devices with ids 101 to 130. Three are silent for four cycles, then answer for three more.
TEST_F(RS485Test, ThirtyDevicesWithThreeSilentOnes) {
  QList<int> ids;
  for (int i = 1; i <= 30; ++i) ids << 100 + i;
  addDevices(ids);
  const QList<int> silent = {105, 117, 130};
  for (int id : silent) m_bus->setMode(id, TBusSim::Mode::Silent);
  start();
  ASSERT_TRUE(cycles(4));
  // Polling order: ascending ids, one read per device per cycle (silent ones get four tries).
  QList<int> firstReads;
  // Repeated reads of the same address collapse into one, so a silent device's four tries count
  // once in the order.
  for (int a : m_bus->reads()) {
    if (firstReads.isEmpty() || firstReads.back() != a) firstReads << a;
    if (firstReads.size() == 30) break;
  }
  EXPECT_EQ(firstReads, ids);
  // A silent device is read four times in each cycle, so its total is a multiple of four.
  EXPECT_EQ(m_bus->reads().count(105) % 4, 0);
  for (int id : ids) {
    SCOPED_TRACE(id);
    EXPECT_EQ(stored(BusLostText(id)), silent.contains(id) ? 1 : 0);
    EXPECT_EQ(stored(BusRestoreText(id)), 0);
  }
  // They come back: one restore each, once.
  for (int id : silent) m_bus->setMode(id, TBusSim::Mode::Answer);
  ASSERT_TRUE(cycles(3));
  for (int id : ids) {
    SCOPED_TRACE(id);
    EXPECT_EQ(stored(BusLostText(id)), silent.contains(id) ? 1 : 0);
    EXPECT_EQ(stored(BusRestoreText(id)), silent.contains(id) ? 1 : 0);
  }
  // Three lost events plus three restores, and nothing else.
  EXPECT_EQ(events(), 6);
  // Every answering device's online time was set.
  EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from obj where i9 = 7 and d_online is not null")), 30);
}

TEST_F(RS485Test, RepliesEventsAndDeletions) {
  addDevices({7, 9, 11, 13});
  // Device 9 answers with address 0010, and device 13 never confirms a deletion.
  m_bus->setMode(9, TBusSim::Mode::OtherAddress);
  m_bus->setMode(13, TBusSim::Mode::NoConfirm);
  m_bus->pushEvent(7, QStringLiteral("12:01:05 03/04/12 0007181130010158"));
  m_bus->pushEvent(7, QStringLiteral("12:01:06 03/04/12 0007181130010158 VER 1.2"));
  m_bus->pushEvent(7, QStringLiteral("12:01:07 03/04/12 0007183130010058"));
  // Not an event: dropped and never deleted, so it stays at the head of the device's queue.
  m_bus->pushEvent(7, QStringLiteral("not an event"));
  // Device 13 never confirms, so this event stays queued and is read at every poll. It must still
  // be stored only once.
  m_bus->pushEvent(13, QStringLiteral("12:01:05 03/04/12 0013181100010028"));
  start();
  ASSERT_TRUE(cycles(6));
  struct Case {
    const char* what;
    QString text;
    int rows;
  };
  // Texts as BusEventMessage forms them: zone 015 is stored as 000, while 005 and 002 stay as they
  // are.
  const Case kCases[] = {
      {"event of device 7, zone 015 becomes 000", "000718113001000", 1},
      {"the restore that followed, zone 005", "000718313001005", 1},
      {"device 9 answers for 10: lost", BusLostText(9), 1},
      {"device 13's event, stored once though never deleted", "001318110001002", 1},
      {"device 13 never confirms: lost", BusLostText(13), 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(stored(c.text), c.rows);
  }
  EXPECT_EQ(m_bus->heldEvents(7), 1);  // "not an event"
  EXPECT_EQ(m_bus->deletes(7), 3);     // the event, the version text, the restore
  EXPECT_EQ(m_bus->heldEvents(13), 1);
  // One row for each case above.
  EXPECT_EQ(events(), 5);
  EXPECT_TRUE(logText().contains(QStringLiteral("Получили событие: not an event")));
  EXPECT_TRUE(logText().contains(QStringLiteral("Пришло: \"0010:NONE OK\"")));
  EXPECT_TRUE(logText().contains(QStringLiteral("Found device #13")));
}

// The device's restore serves as a daily sign of life: once in the noon hour, not again at 12:59,
// and reset by 13:01, so the next day's noon stores a second one.
TEST_F(RS485Test, DailySignOfLifeInTheNoonHour) {
  addDevices({21});
  m_now = at(12, 30);
  start();
  ASSERT_TRUE(cycles(5));
  EXPECT_EQ(stored(BusRestoreText(21)), 1);
  m_now = at(12, 59);
  ASSERT_TRUE(cycles(3));
  EXPECT_EQ(stored(BusRestoreText(21)), 1);
  m_now = at(13, 1);  // clears the flag
  ASSERT_TRUE(cycles(3));
  EXPECT_EQ(stored(BusRestoreText(21)), 1);
  // 24 hours in milliseconds: the same noon a day later.
  m_now = at(12, 0) + 24LL * 3600 * 1000;  // the next day's noon
  ASSERT_TRUE(cycles(3));
  EXPECT_EQ(stored(BusRestoreText(21)), 2);
}

// TRefusedInserts makes the database refuse sgn inserts of this event's text. The device must keep
// the event undeleted, and BusRefusedText is stored once. After allow() the event is stored and
// removed from the device.
TEST_F(RS485Test, ARefusedEventStaysInTheDeviceAndIsStoredWhenTheDatabaseTakesIt) {
  addDevices({31});
  const QString payload = QStringLiteral("12:01:05 03/04/12 0031181300010038");
  const QString text = BusEventMessage(payload);
  TRefusedInserts refuse(db().conn(), QStringLiteral("sgn"), TRefusedInserts::eventText(text));
  ASSERT_TRUE(refuse.ok());
  m_bus->pushEvent(31, payload);
  start();
  ASSERT_TRUE(cycles(5));
  EXPECT_EQ(m_bus->deletes(31), 0);
  EXPECT_EQ(m_bus->heldEvents(31), 1);
  EXPECT_EQ(stored(text), 0);
  EXPECT_EQ(stored(BusRefusedText(31)), 1);  // once, not at every poll
  refuse.allow();
  ASSERT_TRUE(cycles(3));
  EXPECT_EQ(stored(text), 1);
  EXPECT_EQ(m_bus->heldEvents(31), 0);
}

// Noise bytes come before the event's reply and raw garbage lands on the line between cycles.
// Neither stops the event from being stored, and neither marks the device lost.
TEST_F(RS485Test, NoiseOnTheLineDoesNotStopTheBus) {
  addDevices({41});
  m_bus->setNoise(QByteArray("\x01\x02\xfe~~", 5));
  m_bus->pushEvent(41, QStringLiteral("12:01:05 03/04/12 0041181300010038"));
  start();
  ASSERT_TRUE(cycles(3));
  EXPECT_EQ(stored(QStringLiteral("004118130001003")), 1);
  ASSERT_TRUE(m_line.write(QByteArray("\xff\xff garbage\r\n", 12)));
  ASSERT_TRUE(cycles(3));
  EXPECT_EQ(stored(BusLostText(41)), 0);
}

}  // namespace
