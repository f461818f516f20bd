// The Karnet tracker station against a simulated receiver on a pseudo-terminal: state events
// and their suppression, positions, history rows, the test message and bad lines.
#include "gathex/intake/contactid.h"
#include "gathex/serial/karnet.h"
#include "gathex/serial/stationkinds.h"
#include "tests/gathex/serial/devicestationfixture.h"

namespace {

// Builds the Contact ID text the station stores for an account, event and qualifier, with the last
// two arguments always 0.
QString cid(int account, int event, int qualifier) { return BuildContactIdText(account, event, qualifier, 0, 0); }

class KarnetTest : public DeviceStationFixture<TKarnet> {
 protected:
  void SetUp() override {
    DeviceStationFixture::SetUp();
    ASSERT_TRUE(db().conn().exec(QStringLiteral("delete from RECORDS")));
    addObject(80);
    // s28 holds the tracker identifier the lines must match, and the position, RMC text, FIX_GPS
    // and online date start cleared, so each change below comes from the station.
    ASSERT_TRUE(db().conn().exec(QStringLiteral(
        "update obj set s28 = '123456', lat = 0, lon = 0, s23 = '', FIX_GPS = 0, d_online = null where id = 80")));
  }
  void startWithTimeout(const QString& timeout) {
    TStationSettings s = settingsFor(kKindKarnet);
    s.values.setText(QStringLiteral("etEvTOut"), timeout);
    m_station = std::make_unique<TKarnet>(s);
    m_station->setDatabaseParams(db().params());
    m_station->setOpenRetryMs(100);
    m_station->start();
    ASSERT_TRUE(logHas(QStringLiteral("Успешно открыли COM порт")));
  }
  // Writes one line ended by CR LF and waits until the station's line counter moves, so the checks
  // run after the line was handled.
  void line(const QByteArray& text) {
    const int before = m_station->lines();
    ASSERT_TRUE(m_line.write(text + "\r\n"));
    ASSERT_TRUE(WaitUntil([&] { return m_station->lines() > before; }));
  }
  double column(const char* name) {
    TIterator it = db().conn().select(QStringLiteral("select %1 as v from obj where id = 80").arg(QLatin1String(name)));
    return it.next() ? it.getFloat(QStringLiteral("v")) : -1;
  }
  // Counts the history rows of object 80; each stored position adds one.
  int records() { return int(db().scalar(QStringLiteral("select count(*) from RECORDS where ID_OBJ = 80"))); }
};

TEST_F(KarnetTest, LinesOfTheReceiver) {
  startWithTimeout(QStringLiteral("7"));
  struct Case {
    const char* what;
    QByteArray line;
    QString event;  // an event stored by this line (empty: none)
    int events;     // sgn rows afterwards
    double lat, lon;
    int records;
  };
  // With a 7 s timeout, a repeat of state 01 stores no second event but still moves the position
  // and adds a history row; a zero latitude keeps the event and drops the position, and a bad
  // position keeps the event too.
  const Case kCases[] = {
      {"state 01 with a position", "01123456N5957.12E03020.50", cid(80, 400, 3), 1, 5957.12, 3020.5, 1},
      {"the same state again at once: suppressed", "01123456N5957.13E03020.50", "", 1, 5957.13, 3020.5, 2},
      {"state 16: no event, position", "16123456S1000.01W02000.02", "", 1, -1000.01, -2000.02, 3},
      {"zero latitude: only the event", "04123456N0000.00E03020.50", cid(80, 130, 1), 2, -1000.01, -2000.02, 3},
      {"test message", "xxP0000T7Dxx", "", 2, -1000.01, -2000.02, 3},
      {"unknown tracker", "02999999N5957.12E03020.50", "", 2, -1000.01, -2000.02, 3},
      {"unreadable state", "ZZ123456N5957.12E03020.50", "", 2, -1000.01, -2000.02, 3},
      {"unreadable position, event stays", "02123456N59x7.12E03020.50", cid(80, 123, 1), 3, -1000.01, -2000.02, 3},
      {"cut line", "0F1234", "", 3, -1000.01, -2000.02, 3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    line(c.line);
    // Message numbers from KarnetStateMessage split into event and qualifier: state 01 gives 4003,
    // stored as event 400 with qualifier 3.
    if (!c.event.isEmpty()) EXPECT_EQ(stored(c.event), 1);
    EXPECT_EQ(events(), c.events);
    EXPECT_DOUBLE_EQ(column("lat"), c.lat);
    EXPECT_DOUBLE_EQ(column("lon"), c.lon);
    EXPECT_EQ(records(), c.records);
  }
  // After the run, the object carries an RMC sentence for the last stored position, the S/W one
  // from state 16, with FIX_GPS set and an online date.
  EXPECT_EQ(db().scalar(QStringLiteral("select FIX_GPS from obj where id = 80")), 1);
  TIterator it = db().conn().select(QStringLiteral("select s23, d_online from obj where id = 80"));
  ASSERT_TRUE(it.next());
  EXPECT_TRUE(it.getString(QStringLiteral("s23")).startsWith(QStringLiteral("$GPRMC,")));
  EXPECT_TRUE(it.getString(QStringLiteral("s23")).contains(QStringLiteral(",A,1000.0100,S,2000.0200,W,0,0.0,")));
  EXPECT_FALSE(it.isNull(QStringLiteral("d_online")));
  // The oldest history row holds the first line's position with RID 1.
  it = db().conn().select(QStringLiteral("select LAT, LON, SPD, RID, REC_TYPE from RECORDS order by ID limit 1"));
  ASSERT_TRUE(it.next());
  EXPECT_DOUBLE_EQ(it.getFloat(QStringLiteral("LAT")), 5957.12);
  EXPECT_EQ(it.getInt(QStringLiteral("RID")), 1);
  const QString log = logText();
  EXPECT_TRUE(log.contains(QStringLiteral("Тестовая посылка")));
  EXPECT_TRUE(log.contains(QStringLiteral("Ошибка при расшифровке сообщения: ")));
  EXPECT_TRUE(log.contains(QStringLiteral("TOBJTable.UpdateOnlineDate(Begin)")));
  EXPECT_TRUE(log.contains(QStringLiteral("saveHistoryRec (End)")));
}

TEST_F(KarnetTest, AZeroTimeoutStoresEveryStateEvent) {
  startWithTimeout(QStringLiteral("0"));
  // A zero timeout is kept as 0 and turns suppression off, so two identical lines store two
  // events.
  EXPECT_EQ(m_station->eventTimeoutSecs(), 0);
  line("01123456N5957.12E03020.50");
  line("01123456N5957.12E03020.50");
  EXPECT_EQ(stored(cid(80, 400, 3)), 2);
}

TEST(KarnetSettings, EventTimeoutRule) {
  struct Case {
    const char* typed;
    const char* kept;
  };
  // Whole numbers, zero and negatives included, are kept; anything else falls back to 7.
  const Case kCases[] = {{"7", "7"}, {"0", "0"}, {"-5", "-5"}, {"abc", "7"}, {"", "7"}, {"1.5", "7"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(NormalizedStationValue(kKindKarnet, QStringLiteral("etEvTOut"), QString::fromLatin1(c.typed)),
              QString::fromLatin1(c.kept));
  }
}

}  // namespace
