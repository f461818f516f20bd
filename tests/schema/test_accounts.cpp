/*
 * Runs scripts/station-accounts.sh against a fresh test database, with passwords holding quotes, a
 * backslash and a semicolon, then uses the accounts it makes. SetUp runs the script before every
 * test. TearDown drops both users and the three roles, because MySQL users and roles belong to the
 * server, not to the database. One test tries allowed and refused statements for each account. The
 * other two start the receiving server and the gateway service as real processes under those
 * accounts, wait for their work to land in the database, and search their logs for a denied right.
 */
#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include "gathex/intake/contactid.h"
#include "gathex/intake/intakeobjects.h"
#include "shared/db/dbconnection.h"
#include "shared/log/logger.h"
#include "tests/support/gathexprocess.h"
#include "tests/bridgell/testgateway.h"
#include "tests/bridgell/testpki.h"
#include "tests/support/programrun.h"
#include "tests/support/statusfetch.h"
#include "tests/support/testdb.h"
#include "tools/terminal-sim/terminalswarm.h"

// The per-program accounts made by scripts/station-accounts.sh: each can do what its program
// does and nothing more, and the receiving server runs under its own.
namespace {

// Path to the script, fixed at build time through GX_SCHEMA_DIR.
const QString kScript = QStringLiteral(GX_SCHEMA_DIR "/../scripts/station-accounts.sh");
// Quote and backslash: the script must keep them inside the password literal.
const QString kGathexPassword = QStringLiteral("gx'pw\\1; DROP DATABASE x");
// A double and a single quote together, so neither quoting style alone keeps the literal intact.
const QString kBridgellPassword = QStringLiteral("br\"pw'2");

class Accounts : public ::testing::Test {
 protected:
  // Set for the whole suite before any fixture, and so before the db member is made.
  static void SetUpTestSuite() { MySQLMode = true; }
  void SetUp() override {
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The script receives the database name and passwords through its environment, so the
    // passwords never appear on a command line.
    env.insert("GX_DB_NAME", db.name());
    env.insert("GX_GATHEX_PASSWORD", kGathexPassword);
    env.insert("GX_BRIDGELL_PASSWORD", kBridgellPassword);
    // The second argument is %, the same host part as the users TearDown drops.
    const ProgramRun r = RunProgram("bash", {kScript, "%"}, 60000, env);
    ASSERT_EQ(r.code, 0) << r.out.toStdString() << r.err.toStdString();
  }
  void TearDown() override {
    // Results are ignored and IF EXISTS is used, so a user or role the script never made does not
    // break teardown after a failed SetUp.
    for (const char* sql : {"DROP USER IF EXISTS 'gathex'@'%'", "DROP USER IF EXISTS 'bridgell'@'%'",
                            "DROP ROLE IF EXISTS zund_admin", "DROP ROLE IF EXISTS zund_operator",
                            "DROP ROLE IF EXISTS zund_report"})
      db.conn().exec(sql);
  }
  // Copies the test database's connection settings and swaps in one account, so every login
  // reaches the same server and database.
  TDBParams as(const char* user, const QString& password) const {
    TDBParams p = db.params();
    p.user = QString::fromLatin1(user);
    p.password = password;
    return p;
  }

  TestDatabase db{"accounts"};
};

TEST_F(Accounts, EachProgramHasOnlyItsRights) {
  struct Case {
    const char* user;
    const char* sql;
    bool allowed;
  };
  // Each statement runs on its own connection, and exec's result must equal allowed: a refused
  // statement passes only if it fails, an allowed one only if it succeeds.
  const Case kCases[] = {
      {"gathex", "select count(*) from obj", true},
      {"gathex", "insert into cmdout (id_obj, cdate, cmd) values (1, now(), 3)", true},
      {"gathex", "update obj set online=false", true},
      {"gathex", "delete from cmdout where sended is null", true},
      {"gathex", "create table extra (x int)", false},
      {"gathex", "drop table sgn", false},
      {"gathex", "alter table sgn add column x int", false},
      {"gathex", "select count(*) from mysql.user", false},
      {"gathex", "create user 'x'@'%'", false},
      {"bridgell", "select count(*) from arc", true},
      {"bridgell", "insert into dovuz_queued (event_guid, gateway_id) values ('g', 1)", true},
      {"bridgell", "delete from dovuz_queued where event_guid = 'g'", true},
      {"bridgell", "insert into sgn (id_obj, id_mes) values (1, 6021)", false},
      {"bridgell", "update obj set online=true", false},
      {"bridgell", "drop table dovuz_queued", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.user) + ": " + c.sql);
    TDBConnection conn;
    // The password is picked by user name; only gathex and bridgell appear in the cases.
    ASSERT_TRUE(conn.MyConnectDB(as(c.user, c.user == std::string("gathex") ? kGathexPassword : kBridgellPassword)))
        << conn.lastError().toStdString();
    EXPECT_EQ(conn.exec(QString::fromLatin1(c.sql)), c.allowed) << conn.lastError().toStdString();
  }
  // The roles of the console: the report role reads, the operator role writes rows.
  EXPECT_EQ(db.scalar("select count(*) from mysql.user where is_role = 'Y' and user in ('zund_admin', 'zund_operator', 'zund_report')"), 3);
}

// The receiving server under its own account: terminals log in, their events are stored and
// acknowledged, the heartbeat and the archive copy run, and no log line tells of a refused right.
TEST_F(Accounts, ReceivingServerRunsUnderItsAccount) {
  // Three terminals with objects 3101 to 3103, each with the password p plus its number, e.g.
  // p3101.
  constexpr int kTerminals = 3, kFirst = 3101;
  for (int i = 0; i < kTerminals; ++i)
    ASSERT_TRUE(addObjToDB(db.conn(), DummyLogger(), kFirst + i, true, QString("p%1").arg(kFirst + i)));
  // The heartbeat date is moved far back, so only a write by this server can bring it past 2001.
  ASSERT_TRUE(db.conn().exec("update obj set d1 = '2000-01-01' where id = 9999"));

  QTemporaryDir dir;
  // The built server, not a packaged one, run from a temporary folder whose log subfolder is
  // searched at the end.
  GathexProcess server(QStringLiteral(GX_BINARY_DIR "/gathex/app/gathex"), dir.path());
  const int port = FreeLoopbackPort();
  // The server logs in as gathex, not as the test database's own user, so each of its writes is
  // tested against that account's rights.
  ASSERT_TRUE(server.writeIni(as("gathex", kGathexPassword), port));
  ASSERT_TRUE(server.start());
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 30000 && server.running() && !LoopbackPortAccepts(port)) QThread::msleep(100);
  ASSERT_TRUE(LoopbackPortAccepts(port)) << server.errorOutput().toStdString();

  TV5Swarm swarm("127.0.0.1", port);
  for (int i = 0; i < kTerminals; ++i) {
    TV5TerminalSpec spec;
    spec.objectCode = QString::asprintf("%04d", kFirst + i).toLatin1();
    spec.password = QString("p%1").arg(kFirst + i).toLatin1();
    swarm.add(spec);
  }
  // All three terminals connect before any event is queued.
  swarm.connectSome(kTerminals);
  const QDateTime now = QDateTime::currentDateTime();
  // Five events per terminal, 15 in all; the last argument of BuildContactIdText runs from 1 to 5,
  // so one terminal's five texts differ.
  for (int n = 0; n < 5; ++n)
    for (int i = 0; i < kTerminals; ++i) swarm.queueEvent(i, now, BuildContactIdText(kFirst + i, 602, 1, 1, 1 + n));
  // pump is called until all 15 acknowledgments arrive or a minute passes.
  t.restart();
  while (t.elapsed() < 60000 && swarm.acknowledgedEvents() < 5 * kTerminals) swarm.pump(20);
  EXPECT_EQ(swarm.acknowledgedEvents(), 5 * kTerminals);
  // Counts rows with id_mes 6021 for objects 3101 to 3103 in the named table.
  const auto eventsIn = [&](const char* table) {
    return db.scalar(QString("select count(*) from %1 where id_obj between %2 and %3 and id_mes = 6021")
                         .arg(QLatin1String(table)).arg(kFirst).arg(kFirst + kTerminals - 1));
  };
  // An event may still be in sgn or already copied to arc, so the sum is at least 15 at any
  // moment; GE also allows a row counted in both.
  EXPECT_GE(eventsIn("sgn") + eventsIn("arc"), 5 * kTerminals);
  // The heartbeat and the archive copy of the periodic thread.
  t.restart();
  // Waits for both the heartbeat and a full archive copy of all 15 events, pumping the swarm
  // meanwhile so its connections keep being served.
  while (t.elapsed() < 30000 && (db.scalar("select count(*) from obj where id = 9999 and d1 > '2001-01-01'") < 1 ||
                                 eventsIn("arc") < 5 * kTerminals))
    swarm.pump(100);
  EXPECT_EQ(db.scalar("select count(*) from obj where id = 9999 and d1 > '2001-01-01'"), 1);
  EXPECT_EQ(eventsIn("arc"), 5 * kTerminals);
  // The terminals disconnect before the server is told to stop.
  swarm.closeAll();
  EXPECT_TRUE(server.terminate(60000)) << server.errorOutput().toStdString();

  // Every file under log, at any depth, is searched; "denied" in any letter case would show a
  // right the account lacks.
  QDirIterator it(dir.filePath("log"), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_FALSE(text.contains("denied", Qt::CaseInsensitive)) << path.toStdString() << "\n" << text.toStdString();
  }
}

// The gateway service under its own account: it reads the settings and events, queues a message,
// delivers it to a gateway and records the outcome; its status page counts it and its log tells
// of no refused right.
TEST_F(Accounts, GatewayServiceRunsUnderItsAccount) {
  TTestPki pki;
  ASSERT_TRUE(pki.ok()) << pki.error().toStdString();
  TTestGateway gateway(pki.serverCert(), pki.serverKey(), pki.caCert());
  ASSERT_TRUE(gateway.startServing());
  // Object 10 is linked to gateway 1, the gateway row inserted below.
  ASSERT_TRUE(db.conn().exec(QStringLiteral(
      "insert into obj (id, obj, guid, dovuz_gateway_id, dovuz_messages_mask) values (10, 'Аптека', '', 1, 2)")));
  // Only message 1101 gets gateway code 1; every other message gets -1.
  ASSERT_TRUE(db.conn().exec(QStringLiteral("update mes set dovuz_code = if(id = 1101, 1, -1)")));
  // The gateway row points at the local test gateway's port, with the client certificate, CA and
  // key from the test PKI bound as parameters.
  ASSERT_TRUE(db.conn().exec(
      QStringLiteral("insert into dovuz_gateways (id, name, host, port, cert, root_cert, `key`) "
                     "values (1, 'gw', '127.0.0.1', :port, :cert, :root, :key)"),
      {{"port", gateway.port()}, {"cert", pki.clientCert()}, {"root", pki.caCert()}, {"key", pki.clientKey()}}));
  // The one archive event, id_sgn 901 of object 10 with message 1101, that the service must
  // deliver.
  ASSERT_TRUE(db.conn().exec(QStringLiteral("insert into arc (id_sgn, id_obj, id_mes, razdel, zona, real_date) "
                                            "values (901, 10, 1101, 1, 2, now())")));

  QTemporaryDir dir;
  const TDBParams p = as("bridgell", kBridgellPassword);
  const int statusPort = FreeLoopbackPort();
  const QString iniPath = dir.filePath(QStringLiteral("Bridgell.ini"));
  {
    QFile ini(iniPath);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // The settings name the bridgell account, a status port for the metrics page, and the
    // temporary folder as the log folder read at the end.
    ini.write(QStringLiteral("[main]\nlog_dir=%1\nguid=5A5A5A5A-0000-1111-2222-333333333333\nmetrics_port=%2\n"
                             "[db]\nhost=%3\nport=%4\nname=%5\nuser=%6\npassword=%7\n")
                  .arg(dir.path())
                  .arg(statusPort)
                  .arg(p.host)
                  .arg(p.port)
                  .arg(p.database, p.user, p.password)
                  .toUtf8());
  }
  QProcess proc;
  // The service's output passes straight to the test's own streams, so no unread pipe can fill.
  proc.setProcessChannelMode(QProcess::ForwardedChannels);
  proc.start(QStringLiteral(GX_BINARY_DIR "/bridgell/bridgell"), {QStringLiteral("--config"), iniPath});
  ASSERT_TRUE(proc.waitForStarted(10000));
  QElapsedTimer t;
  t.start();
  // The delivery row for 901 shows the whole chain ran: reading the event, queueing, sending and
  // recording.
  while (t.elapsed() < 60000 && db.scalar("select count(*) from dovuz_delivered where sgn_id = 901") < 1)
    QThread::msleep(100);
  EXPECT_EQ(db.scalar("select count(*) from dovuz_delivered where sgn_id = 901"), 1);
  // An empty queue shows the delivered message was also removed from dovuz_queued.
  EXPECT_EQ(db.scalar("select count(*) from dovuz_queued"), 0);
  // The status page must count the one delivery and report the database as reachable.
  const QByteArray metrics = HttpGetLoopback(statusPort, "/metrics");
  EXPECT_EQ(MetricValue(metrics, "bridgell_messages_delivered_total"), 1) << metrics.toStdString();
  EXPECT_EQ(MetricValue(metrics, "bridgell_database_up"), 1) << metrics.toStdString();
  // On Unix terminate sends SIGTERM; exit code 0 shows the service treats it as an orderly stop.
  proc.terminate();
  ASSERT_TRUE(proc.waitForFinished(30000));
  EXPECT_EQ(proc.exitCode(), 0);
  gateway.stopServing();

  // The service writes Bridgell.log in log_dir; it is read only after the process has ended.
  QFile log(dir.filePath(QStringLiteral("Bridgell.log")));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  EXPECT_FALSE(text.contains("denied", Qt::CaseInsensitive)) << text.toStdString();
  EXPECT_FALSE(text.contains("DB ERROR")) << text.toStdString();
}

}  // namespace
