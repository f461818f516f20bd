// The incoming SMS station against the modem simulator and a real database: each body gives
// its stored rows; a message leaves the modem only once its rows are committed.
#include <iostream>

#include "gathex/serial/modemids.h"
#include "gathex/serial/smsalarm.h"
#include "tests/gathex/serial/modemfixture.h"
#include "tests/gathex/serial/stationfixture.h"
#include "tests/support/refusedinserts.h"

namespace {

const QString kSender = QStringLiteral("+79161234567");  // s17 of object 50
const QString kStranger = QStringLiteral("+79169999999");

struct Row {
  QString str1;
  int idObj = 0;
  int idMes = 0;
  QString phone;
  QString prim;
  bool operator==(const Row& o) const {
    // the Contact ID part; the stored text may carry its checksum
    return str1.left(15) == o.str1.left(15) && idObj == o.idObj && idMes == o.idMes && phone == o.phone;
  }
};
std::ostream& operator<<(std::ostream& os, const Row& r) {
  return os << r.str1.toStdString() << " obj " << r.idObj << " mes " << r.idMes << " " << r.phone.toStdString();
}

class SmsAlarmStationTest : public StationFixture {
 protected:
  static TestDatabase& db() {
    static TestDatabase d(QStringLiteral("serial_smsin"));
    return d;
  }
  void SetUp() override {
    StationFixture::SetUp();
    ASSERT_TRUE(db().ok()) << db().error().toStdString();
    ASSERT_TRUE(m_modem.ok());
    for (const char* sql :
         {"delete from sgn", "delete from arc", "update mes set ID_GEN=1, ID_CONVERT=1",
          "delete from obj where id in (50, 1234)", "delete from sia",
          "insert into obj (id, obj, id_obs, d5, s17) values (50, 'Склад', 1, '2006-01-01', '+79161234567')",
          "insert into obj (id, obj, id_obs, d5, s16) values (1234, 'Офис', 1, '2006-01-01', '+79161234567')",
          "insert into sia (sia, id_mes) values ('BA', 1301), ('FA', 1101)"})
      ASSERT_TRUE(db().conn().exec(QString::fromUtf8(sql))) << sql << db().conn().lastError().toStdString();
  }
  void TearDown() override {
    if (!m_station) return;
    if (HasFailure()) std::cerr << fileText(m_station->logFileName()).toStdString() << std::endl;
    m_station->terminateStation();
    WaitUntil([&] { return m_station->isFinished(); });
  }
  void start(bool checkPhone) {
    TStationSettings s = settingsFor(14, m_modem.path());
    s.values.setChecked(QStringLiteral("cbCheckPhoneNumber"), checkPhone);
    m_station = std::make_unique<TSMS_ALARM>(s);
    m_station->setDatabaseParams(db().params());
    m_station->setOpenRetryMs(100);
    m_station->setModemTimings(FastModemTimings());
    m_station->start();
  }
  qint64 lastId() { return std::max<qint64>(0, db().scalar(QStringLiteral("select coalesce(max(id), 0) from sgn"))); }
  QList<Row> rowsAfter(qint64 id) {
    QList<Row> rows;
    TIterator it;
    if (!db().conn().open(QStringLiteral("select str1, id_obj, id_mes, phone, prim from sgn where id > :id order by id"),
                          {{QStringLiteral("id"), id}}, &it))
      return rows;
    while (it.next())
      rows << Row{it.getString(QStringLiteral("str1")), it.getInt(QStringLiteral("id_obj")),
                  it.getInt(QStringLiteral("id_mes")), it.getString(QStringLiteral("phone")),
                  it.getString(QStringLiteral("prim"))};
    return rows;
  }
  bool modemEmpty() {
    return WaitUntil([&] { return m_modem.sim().storedMessages().isEmpty(); });
  }
  QString log() { return fileText(m_station->logFileName()); }

  ModemSimScope m_modem;
  std::unique_ptr<TSMS_ALARM> m_station;
};

struct BodyCase {
  const char* name;
  QByteArray body;
  QString sender;
  QList<Row> rows;
};

void runBodies(SmsAlarmStationTest* t, const QList<BodyCase>& cases,
               const std::function<qint64()>& lastId, const std::function<QList<Row>(qint64)>& rowsAfter,
               TModemSim& sim, const std::function<bool()>& modemEmpty) {
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.name);
    const qint64 before = lastId();
    sim.storeMessage(c.sender, c.body);
    ASSERT_TRUE(modemEmpty());
    const QList<Row> rows = rowsAfter(before);
    ASSERT_EQ(rows.size(), c.rows.size());
    for (int i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], c.rows[i]) << i;
  }
  Q_UNUSED(t);
}

TEST_F(SmsAlarmStationTest, EveryFormatGivesItsRows) {
  start(false);
  const Row unknownRow{QStringLiteral("999918390001001"), 9999, 9003, kSender, {}};
  QByteArray noise;
  for (int i = 0; i < 160; ++i) noise += char(0x21 + (i * 53) % 90);
  const QList<BodyCase> cases = {
      {"Satel short", "113001003", kSender, {{QStringLiteral("005018113001003"), 50, 1301, kSender, {}}}},
      {"Satel short with A", "1130A1A03", kSender, {{QStringLiteral("005018113001003"), 50, 1301, kSender, {}}}},
      {"Satel in UCS-2", "003100310033003000300031003000300033", kSender,
       {{QStringLiteral("005018113001003"), 50, 1301, kSender, {}}}},
      {"Event=", "Event=0050,311002007;", kSender, {{QStringLiteral("005018311002007"), 50, 1103, kSender, {}}}},
      {"Hungarian", "CTID#12341130001", kSender, {{QStringLiteral("123418113000001"), 1234, 1301, kSender, {}}}},
      {"Hungarian two-byte", QByteArray("C\0T\0I\0D\0#\0" "1\0" "2\0" "3\0" "4\0" "3\0" "1\0" "3\0" "0\0" "0\0" "0\0" "2\0", 32),
       kSender, {{QStringLiteral("123418313000002"), 1234, 1303, kSender, {}}}},
      {"SIA two blocks", "1234#BA001#FA012#", kSender,
       {{QStringLiteral("123418113000001"), 1234, 1301, kSender, {}},
        {QStringLiteral("123418111000012"), 1234, 1101, kSender, {}}}},
      {"Contact ID", "Alarm 0050181130010031 end", kSender,
       {{QStringLiteral("005018113001003"), 50, 1301, kSender, {}}}},
      {"unknown", "hello world", kSender, {unknownRow}},
      {"SIA with unknown code", "1234#ZZ001#", kSender, {unknownRow}},
      {"Satel from an unknown number", "113001003", kStranger,
       {{QStringLiteral("999918390001001"), 9999, 9003, kStranger, {}}}},
      {"160 characters of noise", noise, kSender, {unknownRow}},
      {"empty", "", kSender, {unknownRow}},
      // result codes inside a body do not cut the listing short
      {"OK and ERROR in the body", "Status OK, ERROR 5", kSender, {unknownRow}},
  };
  runBodies(this, cases, [this] { return lastId(); }, [this](qint64 id) { return rowsAfter(id); }, m_modem.sim(),
            [this] { return modemEmpty(); });
  EXPECT_TRUE(log().contains(QStringLiteral("!!! Ошибка (saveMessages): Странный формат сообщения - Сообщение не "
                                            "дешифрировано(Телефон: +79161234567 )")));
  // The undecoded body is kept with its event.
  EXPECT_EQ(db().scalar(QStringLiteral("select count(*) from sgn where prim = 'hello world'")), 1);
}

TEST_F(SmsAlarmStationTest, SenderNotAllowedGivesEvent938OfTheServer) {
  start(true);
  const Row refused{QStringLiteral("999918193800000"), 9999, 9381, kStranger, {}};
  const QList<BodyCase> cases = {
      // s16 of object 1234 is the sender: allowed
      {"allowed by s16", "CTID#12341130001", kSender, {{QStringLiteral("123418113000001"), 1234, 1301, kSender, {}}}},
      {"Contact ID from a stranger", "1234181130000015", kStranger, {refused}},
      {"SIA from a stranger", "1234#BA001#FA012#", kStranger, {refused, refused}},
      // the refusal is stored and the body goes on to the other formats, where it fits none
      {"Event= from a stranger", "Event=0050,113001003;", kStranger,
       {refused, {QStringLiteral("999918390001001"), 9999, 9003, kStranger, {}}}},
  };
  runBodies(this, cases, [this] { return lastId(); }, [this](qint64 id) { return rowsAfter(id); }, m_modem.sim(),
            [this] { return modemEmpty(); });
  EXPECT_TRUE(log().contains(QStringLiteral("Телефонный номер \"+79169999999\" не соответствует коду объекта \"1234\"")));
}

TEST_F(SmsAlarmStationTest, ReadMessagesAreDroppedWithoutEvents) {
  start(false);
  const qint64 before = lastId();
  m_modem.sim().storeMessage(kSender, "113001003", QStringLiteral("REC READ"));
  ASSERT_TRUE(modemEmpty());
  EXPECT_TRUE(rowsAfter(before).isEmpty());
  EXPECT_TRUE(log().contains(QStringLiteral(" *** do not need processing")));
}

TEST_F(SmsAlarmStationTest, MessageStaysInTheModemUntilItsRowIsCommitted) {
  TRefusedInserts refuse(db().conn(), QStringLiteral("sgn"), QStringLiteral("new.str1 like '005018113001003%'"));
  ASSERT_TRUE(refuse.ok());
  start(false);
  const qint64 before = lastId();
  m_modem.sim().storeMessage(kSender, "113001003");
  // Listed (so now "read" in the modem) and not stored: it must not be deleted.
  ASSERT_TRUE(WaitUntil([&] { return m_modem.sim().count("AT+CMGL") >= 3; }));
  EXPECT_EQ(m_modem.sim().storedMessages().size(), 1);
  EXPECT_EQ(m_modem.sim().count("AT+CMGD"), 0);
  EXPECT_TRUE(rowsAfter(before).isEmpty());
  refuse.allow();
  ASSERT_TRUE(modemEmpty());
  const QList<Row> rows = rowsAfter(before);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].str1.left(15), QStringLiteral("005018113001003"));
}

TEST_F(SmsAlarmStationTest, GarbageAndABrokenListingKeepTheStationGoing) {
  start(false);
  ASSERT_TRUE(WaitUntil([&] { return m_modem.sim().count("AT+CMGL") >= 1; }));
  m_modem.sim().failNext("AT+CMGL", 1, "\r\n+CMGL: 7,\"REC UNREAD\",\"+7916\",,\"t\"\r\n1130");  // stops mid-message
  m_modem.sim().failNext("AT+CMGL", 1, "\r\n\x01\x02garbage\xff\r\nOK\r\n");
  ASSERT_TRUE(WaitUntil([&] { return log().contains(QStringLiteral("not found in modem response: \"<$??><$??>garbage")); }));
  EXPECT_TRUE(log().contains(QStringLiteral("Сообщение получено не полностью")));
  // and the station still works
  const qint64 before = lastId();
  m_modem.sim().storeMessage(kSender, "113001003");
  ASSERT_TRUE(modemEmpty());
  EXPECT_EQ(rowsAfter(before).size(), 1);
}

}  // namespace
