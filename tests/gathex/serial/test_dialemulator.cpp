// The dialling test tools: the object emulator (type 6) against the direct digital connection
// station (type 5) over two simulated modems joined by a data call, and the NG emulator (type 12)
// against a receiving station played by the test.
#include <iostream>

#include "gathex/serial/dialemulator.h"
#include "gathex/serial/digitalademco.h"
#include "tests/gathex/serial/modemfixture.h"
#include "tests/gathex/serial/stationfixture.h"
#include "tools/modem-sim/modembridge.h"
#include "tools/modem-sim/objectdevice.h"

namespace {

TEST(NgMessage, TenSegmentsWithTheCounter) {
  struct Case {
    int counter;
    QByteArray segment;
  };
  // The counter is padded to three digits and followed by 00: 5 gives 00500, 42 gives 04200, and
  // 1000 gives 100000. The last makes the segment one character longer, yet the size is still ten
  // segments plus one.
  const Case kCases[] = {{5, "\xEF\xEF" "0050E13000500\xEF"}, {42, "\xEF\xEF" "0050E13004200\xEF"},
                         {1000, "\xEF\xEF" "0050E130100000\xEF"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.counter);
    const QByteArray m = NgTestMessage(c.counter);
    EXPECT_EQ(m.count(c.segment), 10);
    EXPECT_TRUE(m.endsWith(c.segment + "\xEE"));
    EXPECT_EQ(m.size(), 10 * c.segment.size() + 1);
  }
}

class DialEmulatorTest : public StationFixture {
 protected:
  // One database, created once and named serial_dialemulator, serves every test of this fixture.
  static TestDatabase& db() {
    static TestDatabase d(QStringLiteral("serial_dialemulator"));
    return d;
  }
  template <class T>
  std::unique_ptr<T> emulator(int kind, const QString& port) {
    // Each emulator gets the number +79990000001 and Edit7 set to 50, along with fast modem
    // timings and a connect time of 2000.
    TPanelValues values = NewStationValues(kind, port);
    values.setText(QStringLiteral("Phone"), QStringLiteral("+79990000001"));
    values.setText(QStringLiteral("Edit7"), QStringLiteral("50"));
    auto e = std::make_unique<T>(StationSettingsFrom(kind, port, values));
    e->setModemTimings(FastModemTimings());
    e->setConnectMs(2000);
    return e;
  }
  // Asks the station thread to end and waits until it has finished, so its log is complete before
  // it is read.
  static void finish(TStationThread& t) {
    t.terminateStation();
    WaitUntil([&] { return t.isFinished(); });
  }
};

TEST_F(DialEmulatorTest, NgEmulatorCountsItsCalls) {
  ModemSimScope modem;
  ASSERT_TRUE(modem.ok());
  auto ng = emulator<TemulatorNAVIgard>(12, modem.path());
  ng->start();
  QByteArray fifth;
  for (int call = 1; call <= 5; ++call) {
    SCOPED_TRACE(call);
    QByteArray got;
    // Each call's data is collected until its closing bytes arrive, then answered with 000 as the
    // receiving station would. Only the fifth call's data is kept.
    ASSERT_TRUE(ModemSimWaitUntil(
        [&] {
          got += modem.sim().takeData();
          return got.contains("\xEF\xEE\r\n");
        },
        10000));
    modem.sim().sendData("000");  // the receiving station's answer
    if (call == 5) fifth = got;
  }
  EXPECT_EQ(fifth.count("\xEF\xEF" "0050E13000500\xEF"), 10);
  // The bearer command is sent exactly once per call. The dial command is checked with at least
  // five, so extra dials do not fail the test.
  EXPECT_EQ(modem.sim().count("AT+CBST=71,0,1"), 5);
  EXPECT_GE(modem.sim().count("ATD +79990000001"), 5);
  finish(*ng);
  EXPECT_TRUE(fileText(ng->logFileName()).contains(QStringLiteral(">>>005")));
  EXPECT_TRUE(fileText(ng->logFileName()).contains(QStringLiteral("Поток завершил работу")));
}

TEST_F(DialEmulatorTest, ObjectEmulatorAgainstTheDigitalStation) {
  ASSERT_TRUE(db().ok()) << db().error().toStdString();
  // Clears sgn and arc, sets ID_GEN and ID_CONVERT in mes to 1, and recreates object 50, so the
  // counts below start from zero.
  for (const char* sql : {"delete from sgn", "delete from arc", "update mes set ID_GEN=1, ID_CONVERT=1",
                          "delete from obj where id = 50",
                          "insert into obj (id, obj, id_obs, d5) values (50, 'Склад', 1, '2006-01-01')"})
    ASSERT_TRUE(db().conn().exec(QString::fromUtf8(sql))) << sql;
  ModemSimScope caller;
  TModemSim answerer;
  ASSERT_TRUE(caller.ok());
  ASSERT_TRUE(answerer.createPty());
  answerer.setGuardTime(40);
  // Joins the two simulated modems with a data call from +79161234567, which is the phone the
  // station stores for that call.
  TModemBridge bridge(caller.sim(), answerer, QStringLiteral("+79161234567"));

  TStationSettings s = settingsFor(5, answerer.slavePath());
  TDigitalAdemco station(s);
  station.setDatabaseParams(db().params());
  station.setOpenRetryMs(100);
  station.setModemTimings(FastModemTimings());
  station.setCallTimings(2000, 2000);
  station.start();
  auto object = emulator<TemulatorDigialAdemco>(6, caller.path());
  object->setAckMs(3000);
  object->start();

  const QStringList texts{"005018112000101F", "005018312000101D", "0050181400001014", "0050183400001012"};
  // Waits up to 30000 for four distinct texts from object 50 before both threads are stopped.
  ASSERT_TRUE(WaitUntil(
      [&] {
        return db().scalar(QStringLiteral("select count(distinct str1) from sgn where id_obj = 50")) >= 4;
      },
      30000));
  finish(*object);
  finish(station);
  const QString emulatorLog = fileText(object->logFileName());
  EXPECT_GE(emulatorLog.count(QStringLiteral(">>>")), 4) << emulatorLog.toStdString();
  for (const QString& t : texts)
    EXPECT_GE(db().scalar(QStringLiteral("select count(*) from sgn where id_obj = 50 and str1 = '%1'").arg(t)), 1)
        << t.toStdString();
  // The data call from the emulator's modem, seen by the station.
  EXPECT_GE(db().scalar(QStringLiteral("select count(*) from sgn where id_mes = 999505 and phone = '+79161234567'")),
            1);
}

}  // namespace
