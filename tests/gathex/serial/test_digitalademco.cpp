// The direct digital connection station (type 5) against the modem simulator playing an object
// device that calls in, and a real database: every valid message is stored, then acknowledged.
#include <iostream>

#include "gathex/intake/contactid.h"
#include "gathex/serial/digitalademco.h"
#include "tests/gathex/serial/modemfixture.h"
#include "tests/gathex/serial/stationfixture.h"
#include "tests/support/refusedinserts.h"
#include "tools/modem-sim/objectdevice.h"

namespace {

const QString kCaller = QStringLiteral("+79161234567");

TEST(DigitalMessage, CleanedAndChecked) {
  const QString notCid = BuildContactIdText(9999, 459, 1, 0, 0);
  struct Case {
    const char* name;
    QByteArray reply;
    TDigitalMessage::Result result;
    QString text;
    QString contactId;
  };
  // Noise before the digits is dropped, letters become 0 before the checksum is checked, and <<<
  // ends the reply. Changing 18 to 19 gives a valid message that is not Contact ID. It is reported
  // as Good with an empty text and the 9999/459 contact id. The garbage literal has an explicit
  // length of 24 so its NUL byte is kept.
  const Case kCases[] = {
      {"panic alarm", "005018112000101F<<<", TDigitalMessage::Good, "005018112000101F", "005018112000101F"},
      {"line noise before it", "\r\nxx005018112000101F<<<", TDigitalMessage::Good, "005018112000101F",
       "005018112000101F"},
      {"letters become 0", "a05018112000101F<<<", TDigitalMessage::Good, "005018112000101F", "005018112000101F"},
      {"A becomes 0 before the check", "0A5018112000101F<<<", TDigitalMessage::Good, "005018112000101F",
       "005018112000101F"},
      {"wrong checksum", "0050181120001010<<<", TDigitalMessage::BadChecksum, "0050181120001010", ""},
      {"not Contact ID", QByteArray("005019112000101") + ContactIdChecksum("005019112000101").toLatin1() + "<<<",
       TDigitalMessage::Good, QString(), notCid},
      {"too short", "12345<<<", TDigitalMessage::Short, "12345", ""},
      {"nothing", "<<<", TDigitalMessage::Short, "", ""},
      {"garbage", QByteArray("\xff\x00\x01zzzzzzzzzzzzzzzzzz<<<", 24), TDigitalMessage::BadChecksum, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const TDigitalMessage m = CheckDigitalMessage(c.reply);
    EXPECT_EQ(m.result, c.result);
    if (!c.text.isEmpty()) EXPECT_EQ(m.text, c.text);
    EXPECT_EQ(m.contactId, c.contactId);
  }
  // A failed check keeps both checksum characters: F is computed and 0 is received.
  const TDigitalMessage bad = CheckDigitalMessage("0050181120001010<<<");
  EXPECT_EQ(bad.computed, QLatin1Char('F'));
  EXPECT_EQ(bad.received, QLatin1Char('0'));
}

// One sgn row, keeping only the columns the tests compare.
struct Row {
  int idMes = 0;
  int idObj = 0;
  QString phone;
  QString str1;
};

class DigitalAdemcoTest : public StationFixture {
 protected:
  static TestDatabase& db() {
    static TestDatabase d(QStringLiteral("serial_digitalademco"));
    return d;
  }
  void SetUp() override {
    StationFixture::SetUp();
    ASSERT_TRUE(db().ok()) << db().error().toStdString();
    ASSERT_TRUE(m_modem.ok());
    // Each test starts with empty sgn and arc tables and a fresh object 50.
    for (const char* sql : {"delete from sgn", "delete from arc", "update mes set ID_GEN=1, ID_CONVERT=1",
                            "delete from obj where id = 50",
                            "insert into obj (id, obj, id_obs, d5) values (50, 'Склад', 1, '2006-01-01')"})
      ASSERT_TRUE(db().conn().exec(QString::fromUtf8(sql))) << sql;
  }
  void TearDown() override { stop(); }
  void stop() {
    if (!m_station) return;
    // On failure the station log is printed before the station is stopped and the log is gone.
    if (HasFailure()) std::cerr << log().toStdString() << std::endl;
    m_station->terminateStation();
    WaitUntil([&] { return m_station->isFinished(); });
    m_station.reset();
  }
  // wired sets cbRgMod. The modem record is cleared so command counts cover only this station.
  void start(bool wired = false) {
    TStationSettings s = settingsFor(5, m_modem.path());
    s.values.setChecked(QStringLiteral("cbRgMod"), wired);
    m_modem.sim().clearRecord();
    m_station = std::make_unique<TDigitalAdemco>(s);
    m_station->setDatabaseParams(db().params());
    m_station->setOpenRetryMs(100);
    m_station->setModemTimings(FastModemTimings());
    m_station->setCallTimings(2000, 2000);
    m_station->start();
  }
  // Ordered by id, so the last row is the newest.
  QList<Row> rows() {
    QList<Row> out;
    TIterator it;
    if (db().conn().open(QStringLiteral("select id_mes, id_obj, phone, str1 from sgn order by id"), {}, &it))
      while (it.next())
        out << Row{it.getInt(QStringLiteral("id_mes")), it.getInt(QStringLiteral("id_obj")),
                   it.getString(QStringLiteral("phone")), it.getString(QStringLiteral("str1"))};
    return out;
  }
  QString log() { return m_station ? fileText(m_station->logFileName()) : QString(); }

  ModemSimScope m_modem;
  std::unique_ptr<TDigitalAdemco> m_station;
};

TEST_F(DigitalAdemcoTest, ValidMessagesAreStoredThenAcknowledged) {
  start();
  TObjectDevice device(m_modem.sim());
  ASSERT_TRUE(device.call(kCaller, 20000));
  struct Case {
    const char* name;
    QByteArray message;
    bool acknowledged;
    int idMes, idObj;  // the row it stores (0: none)
    const char* logLine;
  };
  const QByteArray notCid = TObjectDevice::withChecksum("005019112000101");
  // "b" is no digit of a message: it is read as "0", checksum included.
  const QByteArray cleaned = TObjectDevice::withChecksum("005018113000100");
  QByteArray lowerCase = cleaned;
  lowerCase[14] = 'b';
  const QByteArray cleanedLine = QStringLiteral("Получена строка из 16 символов: ").toUtf8() + cleaned;
  // Acknowledged messages are given 5000, and the others only 800, so a missing acknowledgement is
  // not waited for long. The not-Contact-ID message is stored as 4591 under object 9999. The
  // cleaned message, with b at index 14 read as 0, is stored as 1301.
  const Case kCases[] = {
      {"panic alarm", "005018112000101F", true, 1201, 50, "Верная контрольная сумма: F=F"},
      {"wrong checksum", "0050181120001010", false, 0, 0, "Ошибка в контрольной сумме: F<>0"},
      {"not Contact ID", notCid, true, 4591, 9999, "Верная контрольная сумма"},
      {"lower-case letters cleaned", lowerCase, true, 1301, 50, cleanedLine.constData()},
      {"too short", "1234", false, 0, 0, "Получена ошибочная по длине строка: 1234"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const int before = rows().size();
    const bool acked = device.send(c.message, c.acknowledged ? 5000 : 800);
    EXPECT_EQ(acked, c.acknowledged);
    EXPECT_TRUE(WaitUntil([&] { return log().contains(QString::fromUtf8(c.logLine)); }));
    const QList<Row> now = rows();
    // Only a stored case adds a row.
    ASSERT_EQ(now.size(), before + (c.idMes ? 1 : 0));
    if (c.idMes) {
      EXPECT_EQ(now.last().idMes, c.idMes);
      EXPECT_EQ(now.last().idObj, c.idObj);
      EXPECT_EQ(now.last().phone, kCaller);
    }
  }
  const QList<Row> all = rows();
  ASSERT_FALSE(all.isEmpty());
  EXPECT_EQ(all.first().idMes, 999505);  // the data call itself
  // The second row is the panic alarm, the first message sent.
  EXPECT_EQ(all[1].str1.left(15), QStringLiteral("005018112000101"));
  device.hangUp();
  // Hanging up ends the station's answered-call cycle, which it logs.
  EXPECT_TRUE(WaitUntil([&] { return log().contains(QStringLiteral("{ END: Цикл после ATA }")); }));
}

TEST_F(DigitalAdemcoTest, VoiceCallIsNeverAnswered) {
  start();
  // A voice ring must end in a hang-up with no answer, storing 999506 first and then 999511 with
  // the caller's number.
  m_modem.sim().ring(kCaller, TModemSim::Voice, 1000, 200);
  ASSERT_TRUE(WaitUntil([&] { return m_modem.sim().hangUps() > 0; }));
  EXPECT_EQ(m_modem.sim().answers(), 0);
  ASSERT_TRUE(WaitUntil([&] { return rows().size() >= 2; }));
  const QList<Row> r = rows();
  EXPECT_EQ(r[0].idMes, 999506);
  EXPECT_EQ(r[1].idMes, 999511);
  EXPECT_EQ(r[1].phone, kCaller);
  EXPECT_TRUE(log().contains(QStringLiteral("ВНИМАНИЕ: Отменили аналоговое соединение без поднятия трубки")));
}

TEST_F(DigitalAdemcoTest, MessageIsAcknowledgedOnlyAfterItsRowIsCommitted) {
  // Only the panic alarm's row (id_mes 1201) is refused.
  TRefusedInserts refuse(db().conn(), QStringLiteral("sgn"), QStringLiteral("new.id_mes = 1201"));
  ASSERT_TRUE(refuse.ok());
  start();
  TObjectDevice device(m_modem.sim());
  ASSERT_TRUE(device.call(kCaller, 20000));
  EXPECT_FALSE(device.send("005018112000101F", 1000));
  // No acknowledgement was sent while the row was refused.
  EXPECT_FALSE(device.received().contains(">>>"));
  EXPECT_TRUE(log().contains(QStringLiteral("Событие не записано, подтверждение не отправлено")));
  refuse.allow();
  // The device repeats; now it is stored once and acknowledged.
  EXPECT_TRUE(device.send("005018112000101F", 5000));
  EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from sgn where id_mes = 1201 and id_obj = 50")), 1);
}

TEST_F(DigitalAdemcoTest, FiveFaultsEndTheConnectionWithTheCallFault) {
  start();
  TObjectDevice device(m_modem.sim());
  ASSERT_TRUE(device.call(kCaller, 20000));
  const int hangUps = m_modem.sim().hangUps();
  // Five checksum faults in a row make the station hang up, and the last row it stores is 999508.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(device.send("0050181120001010", 400)) << i;
  ASSERT_TRUE(WaitUntil([&] { return m_modem.sim().hangUps() > hangUps; }));
  ASSERT_TRUE(WaitUntil([&] { return rows().size() >= 2; }));
  EXPECT_EQ(rows().last().idMes, 999508);
  EXPECT_EQ(log().count(QStringLiteral("Ошибка в контрольной сумме")), 5);
}

TEST_F(DigitalAdemcoTest, WiredModemSkipsTheGsmChecks) {
  start(true);
  TObjectDevice device(m_modem.sim());
  // A wired call has no caller number.
  ASSERT_TRUE(device.call(QString(), 20000));
  EXPECT_TRUE(device.send("005018112000101F", 5000));
  EXPECT_EQ(m_modem.sim().count("AT+CLCC"), 0);
  EXPECT_EQ(m_modem.sim().count("AT+CREG"), 0);
  const QList<Row> r = rows();
  // Only the message row is stored, because the station never queries the call list.
  ASSERT_EQ(r.size(), 1);  // no call events without the call list
  EXPECT_EQ(r[0].idMes, 1201);
}

}  // namespace
