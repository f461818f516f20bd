// A Sur-Gard receiver station from the wire to the database: the test plays the receiver on a
// pseudo-terminal and reads what the station acknowledged and stored.
#include <QDir>
#include <iostream>

#include "gathex/batchwriter/eventbatchwriter.h"
#include "gathex/core/startuphooks.h"
#include "gathex/core/workerregistry.h"
#include "gathex/serial/stationmanager.h"
#include "gathex/serial/surgard.h"
#include "shared/db/schema.h"
#include "shared/ini/inifile.h"
#include "tests/gathex/serial/stationfixture.h"
#include "tests/support/refusedinserts.h"
#include "tests/support/scratchserver.h"
#include "tools/receiver-sim/receiversim.h"

namespace {

void prepareDictionary(TDBConnection& conn) {
  // Every message is stored and keeps its raw line; object 50 is served.
  for (const char* sql : {"delete from sgn", "delete from arc", "delete from alarms",
                          "update mes set ID_GEN=1, ID_CONVERT=1",
                          "delete from obj where id = 50",
                          "insert into obj (id, obj, id_obs, d5) values (50, 'Склад', 1, '2006-01-01')"})
    ASSERT_TRUE(conn.exec(QString::fromUtf8(sql))) << sql << conn.lastError().toStdString();
}

struct StoredRow {
  int count = 0;
  QString str1, str2, phone, comn;
  int idMes = 0, idObj = 0;
};

StoredRow lastRow(TDBConnection& conn) {
  StoredRow r;
  TIterator it;
  if (!conn.open(QStringLiteral("select count(*) as n from sgn"), {}, &it) || !it.next()) return r;
  r.count = it.getInt(QStringLiteral("n"));
  if (!conn.open(QStringLiteral("select str1, str2, phone, comn, id_mes, id_obj from sgn order by id desc limit 1"),
                 {}, &it) || !it.next())
    return r;
  r.str1 = it.getString(QStringLiteral("str1"));
  r.str2 = it.getString(QStringLiteral("str2"));
  r.phone = it.getString(QStringLiteral("phone"));
  r.comn = it.getString(QStringLiteral("comn"));
  r.idMes = it.getInt(QStringLiteral("id_mes"));
  r.idObj = it.getInt(QStringLiteral("id_obj"));
  return r;
}

class SurgardStationTest : public StationFixture {
 protected:
  void SetUp() override {
    StationFixture::SetUp();
    ASSERT_TRUE(db().ok()) << db().error().toStdString();
    prepareDictionary(db().conn());
  }
  void TearDown() override {
    if (m_station && HasFailure())
      std::cerr << fileText(m_station->logFileName()).toStdString() << std::endl;
    if (m_station) {
      m_station->terminateStation();
      WaitUntil([&] { return m_station->isFinished(); });
    }
  }
  void startStation(const TDBParams& params) {
    m_station = std::make_unique<TSurgard>(settingsFor(4, m_pty.devicePath()));
    m_station->setDatabaseParams(params);
    m_station->setOpenRetryMs(100);
    m_station->start();
    ASSERT_TRUE(WaitForLog([&] { return m_station->logFileName(); }, kOpened));
  }
  const QString kOpened = QStringLiteral("Успешно открыли COM порт");
  static TestDatabase& db() {
    static TestDatabase d(QStringLiteral("serial_surgard"));
    return d;
  }

  void refusedRowsAreNotAcknowledgedUntilStored();

  std::unique_ptr<TSurgard> m_station;
};

TEST_F(SurgardStationTest, EveryLineKindGetsItsAcknowledgementAndItsRow) {
  startStation(db().params());
  struct Case {
    QByteArray line;      // sent followed by DC4
    bool acked;
    bool stored;          // a new sgn row
    QString str1, str2;   // of the new row
    int idMes;
  };
  const Case kCases[] = {
      // Contact ID, 20 characters: stored, then acknowledged.
      {"5041 180050E40002001", true, true, "005018140002001", "5041 180050E40002001", 4001},
      // 34 characters: the time stamp stays in the raw line only.
      {"5041 180050R4000200110:12:00-25/06", true, true, "005018340002001",
       "5041 180050R4000200110:12:00-25/06", 4003},
      // A leading ACK is dropped; every "A" from the fifth character on is a zero.
      {"\x06" "5011 18005AE13001003", true, true, "005018113001003", "5011 180050E13001003", 1301},
      // 4+2: code E1 gives event 911, qualifier 2.
      {"1011      0050 E  E1", true, true, "005018291101001", "1011      0050 E  E1", 9112},
      // 4+2 keeps its letters: a hexadecimal account is read as such, not with "A" as "0".
      {"1011      00A1 E  E1", true, true, "00a118291101001", "1011      00A1 E  E1", 9112},
      // 4+2 with a code the table does not know: stored as undecoded, acknowledged.
      {"1011      0050 E  2X", true, true, "999918390001001", "1011      0050 E  2X", 9003},
      // Right length, no known kind: stored as undecoded.
      {"7777777777777777777X", true, true, "999918390001001", "7777777777777777777X", 9003},
      // The receiver's heartbeat: acknowledged, not stored.
      {"1011           @    ", true, false, {}, {}, 0},
      // Receiver status: acknowledged, not stored.
      {"NYN 01", true, false, {}, {}, 0},
      // Garbage of the wrong length: neither acknowledged nor stored.
      {"hello", false, false, {}, {}, 0},
      {"5041 180050E4000200", false, false, {}, {}, 0},
  };
  QByteArray expectedWire;
  QByteArray wire;
  int acks = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line.toStdString());
    const int before = lastRow(db().conn()).count;
    sendLine(c.line);
    if (c.acked) {
      ++acks;
      expectedWire += kSurgardACK;
      wire += readAcks(acks - wire.count(kSurgardACK));
    } else {
      // The next acknowledged line shows the station has passed this one.
      sendLine("1010           @    ");
      ++acks;
      expectedWire += kSurgardACK;
      wire += readAcks(acks - wire.count(kSurgardACK));
    }
    const StoredRow r = lastRow(db().conn());
    EXPECT_EQ(r.count, before + (c.stored ? 1 : 0));
    if (c.stored) {
      EXPECT_EQ(r.str1, c.str1);
      EXPECT_EQ(r.str2, c.str2);
      EXPECT_EQ(r.idMes, c.idMes);
      EXPECT_EQ(r.comn, m_pty.devicePath());
    }
  }
  wire += m_pty.read(200);
  EXPECT_EQ(wire, expectedWire);
}

TEST_F(SurgardStationTest, CallerNumberIsStoredAndGoesWithTheFollowingEvents) {
  startStation(db().params());
  struct Case {
    QByteArray line;
    int idMes;
    int idObj;
    QString phone;
  };
  const Case kCases[] = {
      {"Phone-\"+79161234567\"", 999504, 9999, "+79161234567"},
      {"5041 180050E40002001", 4001, 50, "+79161234567"},
      {"5041 180050R40002001", 4003, 50, "+79161234567"},
      {"Phone-\"Number prese", 999504, 9999, ""},
      {"5041 180050E40002001", 4001, 50, ""},
      // A comma field replaces the caller number; the raw line is the part before the comma.
      {"5041 180050E40002001,84951112233,x", 4001, 50, "84951112233"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line.toStdString());
    sendLine(c.line);
    EXPECT_EQ(readAcks(1), QByteArray(1, kSurgardACK));
    const StoredRow r = lastRow(db().conn());
    EXPECT_EQ(r.idMes, c.idMes);
    EXPECT_EQ(r.idObj, c.idObj);
    EXPECT_EQ(r.phone, c.phone);
  }
  EXPECT_EQ(lastRow(db().conn()).str2, QStringLiteral("5041 180050E40002001"));
}

TEST_F(SurgardStationTest, ALineWhoseStorageFailedIsNotAcknowledgedUntilItIsStored) {
  startStation(db().params());
  sendLine("5041 180050E40002001");
  readAcks(1);
  const int before = lastRow(db().conn()).count;

  // The event table is out of reach: the intake fails, the receiver hears nothing.
  ASSERT_TRUE(db().conn().exec(QStringLiteral("rename table sgn to sgn_away")));
  sendLine("5041 180050E13001003");
  sendLine("1010           @    ");  // handled only after the failed line
  ASSERT_TRUE(WaitForLog([&] { return m_station->logFileName(); }, QStringLiteral("Тестовая посылка")));
  QByteArray wire = readAcks(1);
  wire += m_pty.read(100);
  EXPECT_EQ(wire.count(kSurgardACK), 1);
  ASSERT_TRUE(db().conn().exec(QStringLiteral("rename table sgn_away to sgn")));

  // The receiver repeats the line: now it is stored once and acknowledged.
  sendLine("5041 180050E13001003");
  wire += readAcks(1);
  EXPECT_EQ(wire.count(kSurgardACK), 2);
  const StoredRow r = lastRow(db().conn());
  EXPECT_EQ(r.count, before + 1);
  EXPECT_EQ(r.str1, QStringLiteral("005018113001003"));
}

// The acknowledgement rule on both kinds of receiver line: the database refuses the row (a
// trigger), the receiver hears no ACK for it and repeats it; then it is stored once. The same
// with the server's shared event writer storing the events.
TEST_F(SurgardStationTest, RefusedRowsAreNotAcknowledgedUntilStored) {
  startStation(db().params());
  refusedRowsAreNotAcknowledgedUntilStored();
}

TEST_F(SurgardStationTest, RefusedRowsThroughTheSharedWriterAreNotAcknowledgedUntilStored) {
  TEventBatchWriter writer(db().params(), 2, DummyLogger(), nullptr);
  SetProcessEventWriter(&writer);
  struct Reset {
    ~Reset() { SetProcessEventWriter(nullptr); }
  } reset;
  startStation(db().params());
  refusedRowsAreNotAcknowledgedUntilStored();
  EXPECT_TRUE(fileText(m_station->logFileName()).contains(QStringLiteral("ACID event: ")));
}

void SurgardStationTest::refusedRowsAreNotAcknowledgedUntilStored() {
  struct Case {
    const char* name;
    QByteArray line;
    QString refuse;  // condition on the new sgn row
    QString rows;    // counts the line's rows
  };
  const Case kCases[] = {
      {"event line", "5041 180050E13001003", "new.id_obj = 50 and new.id_mes = 1301",
       "select count(*) from sgn where id_obj=50 and id_mes=1301"},
      {"caller-number line", "Phone-\"+79161230000\"", "new.id_mes = 999504",
       "select count(*) from sgn where id_mes=999504 and phone='+79161230000'"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const qint64 before = db().scalar(c.rows);
    QByteArray wire;
    {
      TRefusedInserts refuse(db().conn(), QStringLiteral("sgn"), c.refuse);
      ASSERT_TRUE(refuse.ok()) << db().conn().lastError().toStdString();
      const int tests = fileText(m_station->logFileName()).count(QStringLiteral("Тестовая посылка"));
      sendLine(c.line);
      sendLine("1010           @    ");  // handled only after the refused line
      ASSERT_TRUE(WaitUntil([&] {
        return fileText(m_station->logFileName()).count(QStringLiteral("Тестовая посылка")) > tests;
      }));
      wire = readAcks(1);
      wire += m_pty.read(100);
      EXPECT_EQ(wire.count(kSurgardACK), 1);  // the test line's only
      EXPECT_EQ(db().scalar(c.rows), before);
    }
    sendLine(c.line);  // the receiver repeats it
    wire = readAcks(1);
    EXPECT_EQ(wire.count(kSurgardACK), 1);
    EXPECT_EQ(db().scalar(c.rows), before + 1);
  }
}

TEST_F(SurgardStationTest, ThePortVanishesAndComesBackAndTheStationGoesOn) {
  TPtyPair linked(m_dir.path() + QStringLiteral("/ttySG0"));
  ASSERT_TRUE(linked.ok());
  m_station = std::make_unique<TSurgard>(settingsFor(4, linked.devicePath()));
  m_station->setDatabaseParams(db().params());
  m_station->setOpenRetryMs(100);
  m_station->start();
  ASSERT_TRUE(WaitForLog([&] { return m_station->logFileName(); }, kOpened));

  auto exchange = [&](const QByteArray& line) {
    EXPECT_TRUE(linked.write(line + kSurgardDC4));
    QByteArray got;
    WaitUntil([&] {
      got += linked.read(5);
      return got.contains(kSurgardACK);
    });
    return got;
  };
  EXPECT_EQ(exchange("5041 180050E40002001"), QByteArray(1, kSurgardACK));
  const int before = lastRow(db().conn()).count;

  linked.close();  // unplugged
  QThread::msleep(300);
  ASSERT_TRUE(linked.reopen());  // plugged in again behind the same name
  ASSERT_TRUE(WaitForLog([&] { return m_station->logFileName(); }, kOpened, 2));
  EXPECT_EQ(exchange("5041 180050R40002001"), QByteArray(1, kSurgardACK));
  EXPECT_EQ(lastRow(db().conn()).count, before + 1);
  const QString log = fileText(m_station->logFileName());
  EXPECT_GE(log.count(QStringLiteral("Успешно открыли COM порт: ")), 2);
}

TEST_F(SurgardStationTest, NothingAcknowledgedIsLostWhileTheDatabaseIsDown) {
  ScratchMariaDb server;
  ASSERT_TRUE(server.start()) << server.error().toStdString();
  {
    TDBConnection admin;
    ASSERT_TRUE(admin.MyConnectDB(server.params())) << admin.lastError().toStdString();
    ASSERT_TRUE(admin.exec(QStringLiteral("create database serial_outage character set cp1251")));
  }
  const TDBParams params = server.params(QStringLiteral("serial_outage"));
  TDBConnection check;
  ASSERT_TRUE(check.MyConnectDB(params));
  const TResult schema = ApplySchemaFolder(check, QStringLiteral(GX_SCHEMA_DIR));
  ASSERT_TRUE(schema.ok()) << schema.text().toStdString();
  prepareDictionary(check);

  // The receiver here is the simulator a user runs by hand.
  TReceiverSim receiver;
  ASSERT_TRUE(receiver.createPty()) << receiver.error().toStdString();
  receiver.setIdle([] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
  m_station = std::make_unique<TSurgard>(settingsFor(4, receiver.slavePath()));
  m_station->setDatabaseParams(params);
  m_station->start();
  ASSERT_TRUE(WaitForLog([&] { return m_station->logFileName(); }, kOpened));
  ASSERT_TRUE(receiver.deliver(QStringLiteral("5041 180050E40002001"), 5000, 3));

  ASSERT_TRUE(server.stop());
  // While the server is away the receiver sends and repeats; nothing is acknowledged.
  QByteArray reply;
  EXPECT_FALSE(receiver.deliver(QStringLiteral("5041 180050E13001003"), 1500, 2, &reply));
  EXPECT_FALSE(reply.contains(kSurgardACK));

  ASSERT_TRUE(server.start()) << server.error().toStdString();
  // The receiver goes on repeating the unacknowledged line until it is acknowledged.
  ASSERT_TRUE(receiver.deliver(QStringLiteral("5041 180050E13001003"), 1500, 40));

  check.close();
  ASSERT_TRUE(check.MyConnectDB(params));
  // Both acknowledged events are in the table.
  const StoredRow r = lastRow(check);
  EXPECT_EQ(r.str1, QStringLiteral("005018113001003"));
  EXPECT_EQ(r.count, 2);
}

TEST_F(SurgardStationTest, HeadlessServerRunsTheStationsOfItsSettingsFile) {
  const QString ini = m_dir.filePath(QStringLiteral("Server.ini"));
  {
    TIniFile f(ini);
    const QString on = QStringLiteral("4-") + m_pty.devicePath();
    f.WriteString(on, QStringLiteral("EnableCOM.Checked"), QStringLiteral("1"));
    f.WriteString(on, QStringLiteral("TimeOutStation.Text"), QStringLiteral("120"));
    f.WriteString(QStringLiteral("13-ttyNowhere"), QStringLiteral("EnableCOM.Checked"), QStringLiteral("0"));
    ASSERT_TRUE(f.UpdateFile());
  }
  SetProcessDBParams(db().params());
  ClearStartupHooks();
  RegisterSerialStations();
  TCaptureLog log;
  TStartupContext ctx;
  ctx.iniPath = ini;
  ctx.log = &log;
  ctx.headless = true;
  RunStationInstances(ctx);

  const QString key = QStringLiteral("4-") + m_pty.devicePath();
  EXPECT_EQ(SerialStations().runningKeys(), QStringList{key}) << "a station switched off is not started";
  auto* station = qobject_cast<TSurgard*>(SerialStations().find(key));
  ASSERT_NE(station, nullptr);
  ASSERT_TRUE(WaitForLog([&] { return station->logFileName(); }, kOpened));
  sendLine("5041 180050E40002001");
  EXPECT_EQ(readAcks(1), QByteArray(1, kSurgardACK));
  EXPECT_EQ(lastRow(db().conn()).str1, QStringLiteral("005018140002001"));

  // The station reported to the supervision under its port with its own timeout; stopping it
  // switches the supervision off.
  const int index = station->supervisionIndex();
  ASSERT_GE(index, 0);
  const ThreadRecord& record = ProcessWorkerRegistry().at(index);
  EXPECT_EQ(record.name, m_pty.devicePath());
  EXPECT_EQ(record.timeout, 120);
  EXPECT_TRUE(record.checkOn);
  SerialStations().stop(key);
  EXPECT_FALSE(ProcessWorkerRegistry().at(index).checkOn);
  EXPECT_TRUE(SerialStations().runningKeys().isEmpty());
  SerialStations().stopAll();
  ClearStartupHooks();
}

}  // namespace
