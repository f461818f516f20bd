// The outgoing SMS station against the modem simulator and a real database: what is marked
// sent, what stays queued, and what the supervision hears about the network.
#include <iostream>

#include "gathex/core/workerregistry.h"
#include "gathex/serial/modemids.h"
#include "gathex/serial/sms.h"
#include "tests/gathex/serial/modemfixture.h"
#include "tests/gathex/serial/stationfixture.h"

namespace {

// Fields start at -1 and false, and row() leaves them so when the query fails or finds no row, so
// a missing row cannot read as a sent one with a count.
struct SmsRow {
  int idSend = -1;
  int sendCount = -1;
  // True when the row's d2 column is not null.
  bool sentTime = false;
};

class SmsStationTest : public StationFixture {
 protected:
  // One function-local static database serves every test of the fixture, so each SetUp must clear
  // the tables it uses rather than rely on a new database.
  static TestDatabase& db() {
    static TestDatabase d(QStringLiteral("serial_sms"));
    return d;
  }
  // Each test starts from an empty smsout and a fresh object 42 with a person keyed 15, and
  // queue() uses object 42 and zone 15 by default; the ASSERT inside the loop stops at the first
  // failing statement and prints its SQL.
  void SetUp() override {
    StationFixture::SetUp();
    ASSERT_TRUE(db().ok()) << db().error().toStdString();
    ASSERT_TRUE(m_modem.ok());
    // The sending switch is global, and SwitchedOffSendsNothing turns it off, so it is set back
    // here and again in TearDown.
    SmsSendingEnabled = true;
    for (const char* sql : {"delete from smsout", "delete from obj where id = 42", "delete from ppl where id_obj = 42",
                            "insert into obj (id, obj, id_obs) values (42, 'Склад', 1)",
                            "insert into ppl (id_obj, id_key, ppl) values (42, 15, 'Иванов')"})
      ASSERT_TRUE(db().conn().exec(QString::fromUtf8(sql))) << sql;
  }
  // The station is stopped first, so it is not running when the switch is restored.
  void TearDown() override {
    stop();
    SmsSendingEnabled = true;
  }
  // Tests may call this before TearDown does; the early return and the reset below make the second
  // call do nothing, and they let the looped test start a new station for each case.
  void stop() {
    if (!m_station) return;
    // With real timings the log is shown, to read how long a send or a call took.
    if (HasFailure() || qEnvironmentVariableIsSet("GX_MODEM_REAL_TIMINGS"))
      std::cerr << fileText(m_station->logFileName()).toStdString() << std::endl;
    // It waits for the station to finish before the object is destroyed; WaitUntil's result is
    // ignored, so a station that never finishes does not fail the test here.
    m_station->terminateStation();
    WaitUntil([&] { return m_station->isFinished(); });
    m_station.reset();
  }
  // The three flags switch on the object name, the person's name and the timestamp in the outgoing
  // text; the 100 ms open retry and the fast modem timings keep retries and exchanges short.
  void start(bool objName = false, bool userName = false, bool timestamp = false) {
    TStationSettings s = settingsFor(9, m_modem.path());
    s.values.setChecked(QStringLiteral("cbSMSObjName"), objName);
    s.values.setChecked(QStringLiteral("cbSMSUserName"), userName);
    s.values.setChecked(QStringLiteral("cbSMSTimestamp"), timestamp);
    m_station = std::make_unique<TSMS>(s);
    m_station->setDatabaseParams(db().params());
    m_station->setOpenRetryMs(100);
    m_station->setModemTimings(FastModemTimings());
    m_station->start();
  }
  // Inserts one queued message for object 42 with a fixed alarm time, which is the time the
  // timestamp option prints in TextOptionsUseTheObjectAndPerson; it returns the new row's id
  // narrowed to int.
  int queue(const QString& text, const QString& phone, int zone = 15) {
    EXPECT_TRUE(db().conn().exec(
        QStringLiteral("insert into smsout (sms, phone, id_send, sendcount, object_id, zone_num, alarm_time) "
                       "values (:sms, :phone, 2, 0, 42, :zone, '2024-03-05 07:09:41')"),
        {{QStringLiteral("sms"), text}, {QStringLiteral("phone"), phone}, {QStringLiteral("zone"), zone}}));
    return static_cast<int>(db().conn().lastInsertId());
  }
  // Reads the row back on each call, so callers polling through WaitUntil always see the station's
  // latest writes.
  SmsRow row(int id) {
    SmsRow r;
    TIterator it;
    if (db().conn().open(QStringLiteral("select id_send, sendcount, d2 from smsout where id=:id"),
                         {{QStringLiteral("id"), id}}, &it) &&
        it.next()) {
      r.idSend = it.getInt(QStringLiteral("id_send"));
      r.sendCount = it.getInt(QStringLiteral("sendcount"));
      r.sentTime = !it.isNull(QStringLiteral("d2"));
    }
    return r;
  }
  // Returns WaitUntil's result, which is false when the row never reaches kSmsSent in time.
  bool waitSent(int id) { return WaitUntil([&] { return row(id).idSend == kSmsSent; }); }
  QString log() { return fileText(m_station->logFileName()); }

  ModemSimScope m_modem;
  std::unique_ptr<TSMS> m_station;
};

// A single queued message must give exactly one submission with the expected PDU and length, a
// reference that is not negative, sendcount 1, a sent time, and both log lines.
TEST_F(SmsStationTest, ConfirmedMessageIsMarkedSent) {
  const int id = queue(QStringLiteral("№1"), QStringLiteral("+79161234567"));
  start();
  ASSERT_TRUE(waitSent(id));
  const SmsRow r = row(id);
  EXPECT_EQ(r.sendCount, 1);
  EXPECT_TRUE(r.sentTime);
  const auto sent = m_modem.sim().submitted();
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].pdu, "0011000B919761214365F70008AA04004E0031");
  EXPECT_EQ(sent[0].length, 18);
  EXPECT_GE(sent[0].reference, 0);
  EXPECT_TRUE(log().contains(QStringLiteral("SMS успешно отправлено")));
  EXPECT_TRUE(log().contains(QStringLiteral("Получили SMS для отравки: id=%1, текст: \"№1\" (номер телефона: +79161234567)").arg(id)));
}

// Each fault affects only the next submission or the next AT+CMGS, so the first attempt fails, the
// second succeeds, and sendcount ends at 2; the station is stopped at the end of each case so the
// next case starts a new one.
TEST_F(SmsStationTest, UnconfirmedMessageStaysQueuedWithItsCountRaised) {
  struct Case {
    const char* name;
    std::function<void(TModemSim&)> fault;
    const char* error;
  };
  const Case kCases[] = {
      {"refused", [](TModemSim& s) { s.refuseNextSubmission(); }, "Ошибка при отправке SMS из памяти модема"},
      {"error", [](TModemSim& s) { s.refuseNextSubmission("\r\nERROR\r\n"); }, "Ошибка при отправке SMS из памяти модема"},
      {"no prompt", [](TModemSim& s) { s.failNext("AT+CMGS", 1); }, "Ошибка при записи PDU в память модема"},
      {"silent mid-message", [](TModemSim& s) { s.refuseNextSubmission(QByteArray()); },
       "Ошибка при отправке SMS из памяти модема"},
      {"OK without reference", [](TModemSim& s) { s.refuseNextSubmission("\r\nOK\r\n"); },
       "Ошибка при отправке SMS из памяти модема"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Drops what the simulator recorded in the previous case.
    m_modem.sim().clearRecord();
    c.fault(m_modem.sim());
    const int id = queue(QStringLiteral("test"), QStringLiteral("89161234567"));
    start();
    // The first attempt fails and the message stays waiting; the next one goes out.
    ASSERT_TRUE(waitSent(id));
    EXPECT_EQ(row(id).sendCount, 2);
    EXPECT_TRUE(log().contains(QString::fromUtf8(c.error)));
    stop();
  }
}

// Fifty queued refusals are more than the three attempts the test waits for, so every attempt it
// sees is refused; after stop the row must still be waiting, with no sent time and a count of at
// least 3.
TEST_F(SmsStationTest, ModemThatKeepsRefusingNeverMarksSent) {
  for (int i = 0; i < 50; ++i) m_modem.sim().refuseNextSubmission();
  const int id = queue(QStringLiteral("test"), QStringLiteral("89161234567"));
  start();
  // The test waits for three submissions rather than for a fixed time.
  ASSERT_TRUE(WaitUntil([&] { return m_modem.sim().submitted().size() >= 3; }));
  stop();
  const SmsRow r = row(id);
  EXPECT_EQ(r.idSend, kSmsWaiting);
  EXPECT_FALSE(r.sentTime);
  EXPECT_GE(r.sendCount, 3);
}

// A missing phone and a phone that is too short are marked unsendable and never reach the modem,
// so the single submission is the good message.
TEST_F(SmsStationTest, MessageThatCannotBeSentLeavesTheQueue) {
  const int noPhone = queue(QStringLiteral("a"), QString());
  const int badPhone = queue(QStringLiteral("b"), QStringLiteral("8 (916) 123"));
  const int good = queue(QStringLiteral("c"), QStringLiteral("89161234567"));
  start();
  ASSERT_TRUE(waitSent(good));
  EXPECT_EQ(row(noPhone).idSend, kSmsUnsendable);
  EXPECT_EQ(row(badPhone).idSend, kSmsUnsendable);
  EXPECT_TRUE(log().contains(QStringLiteral("Не задан номер телефона для отправки SMS")));
  EXPECT_TRUE(log().contains(QStringLiteral("Ошибка при подготовке SMS к отправке")));
  EXPECT_EQ(m_modem.sim().submitted().size(), 1);
}

// Object 42 and zone 15 match the obj and ppl rows made in SetUp, so the text gets "Склад" and
// "Иванов"; the fields around the '#' signs give way to these, and the middle part keeps its
// spaces. The expected text is checked in the log and as UCS-2 hex at the end of the PDU.
TEST_F(SmsStationTest, TextOptionsUseTheObjectAndPerson) {
  const int id = queue(QStringLiteral("0042 # Тревога # 15 "), QStringLiteral("89161234567"));
  start(true, true, true);
  ASSERT_TRUE(waitSent(id));
  const QString expected = QStringLiteral("05.03 07:09 Склад.  Тревога . Иванов");
  EXPECT_TRUE(log().contains(QStringLiteral("SMS преобразовано в \"") + expected + QLatin1Char('"')));
  ASSERT_EQ(m_modem.sim().submitted().size(), 1);
  EXPECT_TRUE(m_modem.sim().submitted()[0].pdu.endsWith(SmsUcs2Hex(expected).toLatin1()));
}

// With sending off, the station only logs it: the row stays waiting and nothing is submitted.
TEST_F(SmsStationTest, SwitchedOffSendsNothing) {
  SmsSendingEnabled = false;
  const int id = queue(QStringLiteral("x"), QStringLiteral("89161234567"));
  start();
  ASSERT_TRUE(WaitUntil([&] { return log().contains(QStringLiteral("Отправка SMS отключена в настройках!")); }));
  EXPECT_EQ(row(id).idSend, kSmsWaiting);
  SmsSendingEnabled = true;
  stop();
  EXPECT_TRUE(m_modem.sim().submitted().isEmpty());
}

// While registration is denied, the supervision entry shows no GSM and the message stays queued;
// once the modem registers at home, the message goes out and gsmState turns true.
TEST_F(SmsStationTest, SupervisionSeesNoGsmUntilRegistered) {
  m_modem.sim().setRegistration(TModemSim::Denied);
  const int id = queue(QStringLiteral("x"), QStringLiteral("89161234567"));
  start();
  ASSERT_TRUE(WaitUntil([&] {
    // A negative index means the station has no supervision entry yet, so at() is called only for
    // an index of 0 or more.
    const int index = m_station->supervisionIndex();
    return index >= 0 && !ProcessWorkerRegistry().at(index).gsmState;
  }));
  EXPECT_EQ(row(id).idSend, kSmsWaiting);
  EXPECT_TRUE(m_modem.sim().submitted().isEmpty());
  m_modem.sim().setRegistration(TModemSim::Home);
  ASSERT_TRUE(waitSent(id));
  EXPECT_TRUE(ProcessWorkerRegistry().at(m_station->supervisionIndex()).gsmState);
}

}  // namespace

namespace {

// Closing the simulated modem after it is online makes the station log failed port opens again and
// again (two are awaited); the queued row stays waiting and the station keeps running.
TEST_F(SmsStationTest, ModemThatDisappearsLeavesTheQueueAlone) {
  start();
  ASSERT_TRUE(WaitUntil([&] { return log().contains(QStringLiteral("COM порт открыт и модем в сети")); }));
  m_modem.sim().close();
  const int id = queue(QStringLiteral("x"), QStringLiteral("89161234567"));
  // The station notices, and keeps trying to open its port again.
  ASSERT_TRUE(WaitUntil([&] { return log().count(QStringLiteral("Не удалось открыть COM порт")) >= 2; }));
  EXPECT_EQ(row(id).idSend, kSmsWaiting);
  EXPECT_FALSE(m_station->isFinished());
}

}  // namespace
