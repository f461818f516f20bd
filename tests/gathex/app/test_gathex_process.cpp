/*
 * Starts the headless server as a real process against a test database and a Server.ini written
 * per test, then checks what it leaves behind. The fixture writes the settings and seeds objects
 * and outgoing commands; start launches a process; waitStarted polls the main logs until the start
 * message has appeared the wanted number of times. The tests cover start-up statements and SIGTERM
 * shutdown, a second instance refused, a lock left by a killed server, a cluster port already
 * taken, the DC-09 receiver and the Surgard forwarder. Counts of start messages add up over every
 * run in one test, so each later wait asks for the total so far.
 */
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTcpServer>
#include <QThread>
#include <gtest/gtest.h>

#include "shared/ini/inifile.h"
#include "tests/support/surgardtcpreceiver.h"
#include "tests/support/testdb.h"
#include "tools/dc09-sim/dc09client.h"
#include "tools/dc09-sim/dc09panel.h"

// The headless server as a process against a database of its own.
namespace {

const QString kProgram = QStringLiteral(GX_BINARY_DIR "/gathex/app/gathex");
// The message counted in Gathex.txt to tell that a server has finished starting.
const QString kStarted = QStringLiteral("Сервер успешно запущен.");

class GathexProcessTest : public ::testing::Test {
 protected:
  // ClusterNumber -3 and SocketsCount 9999 are values the server is expected to replace; the
  // shutdown test reads back 1 and 5500.
  void SetUp() override {
    ASSERT_TRUE(db.ok()) << db.error().toStdString();
    ASSERT_TRUE(QFile::exists(kProgram)) << kProgram.toStdString();
    ini = dir.filePath("Server.ini");
    const TDBParams p = db.params();
    TIniFile f(ini);
    f.WriteString("Global", "ClusterNumber", "-3");
    f.WriteString("Global", "SocketsCount", "9999");
    f.WriteString("Global", "WriteArc", "0");
    f.WriteString("form_Setup", "etMServer.Text", p.host);
    f.WriteString("form_Setup", "cb_MySQLPort.Text", QString::number(p.port));
    f.WriteString("form_Setup", "etMDB.Text", p.database);
    f.WriteString("form_Setup", "etMUser.Text", p.user);
    f.WriteString("form_Setup", "etMPswd.Text", p.password);
    f.WriteString("form_Setup", "etLog.Text", dir.filePath("log"));
    f.WriteBool("form_Setup", "cbEnableArmControl.Checked", false);
    // The log folder named in etLog.Text is created ahead of the first start.
    QDir().mkpath(dir.filePath("log"));
    ASSERT_TRUE(f.UpdateFile());
    // Both objects start online and two of the three commands are unsent, so start-up can be seen
    // to clear both.
    ASSERT_TRUE(db.conn().exec("insert into obj (id, obj, online) values (1, 'A', 1), (2, 'B', 1)"));
    ASSERT_TRUE(db.conn().exec(
        "insert into cmdout (id_obj, cdate, cmd, sended) values (1, now(), 3, null), "
        "(1, now(), 1, 1), (2, now(), 5, null)"));
  }

  // Each process gets the run subfolder as its runtime folder, where the lock of a running
  // instance lives; this only waits for the process to start, and readiness is left to
  // waitStarted.
  void start(QProcess& p) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("GX_RUNTIME_DIR", dir.filePath("run"));
    p.setProcessEnvironment(env);
    p.setProgram(kProgram);
    p.setArguments({"--headless", "--ini=" + ini});
    p.start();
    ASSERT_TRUE(p.waitForStarted(5000));
  }

  // How often the servers of this test said they had started (all main logs of all runs).
  int startedCount() {
    // Every Gathex.txt under the log folder, in any subfolder, is read, and each occurrence of the
    // start message counts, so one start per run adds one.
    int n = 0;
    QDirIterator it(dir.filePath("log"), {"Gathex.txt"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile f(it.next());
      if (f.open(QIODevice::ReadOnly)) n += QString::fromUtf8(f.readAll()).count(kStarted);
    }
    return n;
  }

  // Polls every 50 ms for up to 20 s and gives up early when the process is no longer running;
  // count is the running total, so a second start waits for 2.
  bool waitStarted(QProcess& p, int count) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000 && p.state() == QProcess::Running) {
      if (startedCount() >= count) return true;
      QThread::msleep(50);
    }
    return false;
  }

  TestDatabase db{"gathex_process"};
  QTemporaryDir dir;
  QString ini;
};

}  // namespace

TEST_F(GathexProcessTest, StartsRunsStartupStatementsAndShutsDownOnSigterm) {
  QProcess server;
  start(server);
  ASSERT_TRUE(waitStarted(server, 1)) << server.readAllStandardError().toStdString();
  // After start-up no unsent command is left, only the one already sent remains out of three, and
  // no object is online.
  EXPECT_EQ(db.scalar("select count(*) from cmdout where sended is null"), 0);
  EXPECT_EQ(db.scalar("select count(*) from cmdout"), 1);
  EXPECT_EQ(db.scalar("select count(*) from obj where online"), 0);

  // A second instance is refused while the first runs, and starts nothing.
  QProcess second;
  start(second);
  // The refused second instance exits normally with code 0, its message is on stderr, and it never
  // logs a start.
  ASSERT_TRUE(second.waitForFinished(15000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_TRUE(QString::fromLocal8Bit(second.readAllStandardError()).contains("Данная программа уже исполняется!"));
  EXPECT_EQ(startedCount(), 1);

  // Terminals brought objects online meanwhile; SIGTERM runs the orderly shutdown.
  ASSERT_TRUE(db.conn().exec("update obj set online=1"));
  server.terminate();
  ASSERT_TRUE(server.waitForFinished(30000));
  EXPECT_EQ(server.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(server.exitCode(), 0);
  // The orderly shutdown takes objects offline again, after the update put them all online.
  EXPECT_EQ(db.scalar("select count(*) from obj where online"), 0);

  const TIniFile back(ini);
  // Shutdown writes the settings back: ClusterNumber goes from -3 to 1 and SocketsCount from 9999
  // to 5500, while WriteArc keeps the 0 it was given.
  EXPECT_EQ(back.ReadString("Global", "ClusterNumber", ""), "1");
  EXPECT_EQ(back.ReadString("Global", "SocketsCount", ""), "5500");
  EXPECT_EQ(back.ReadString("Global", "ServerMode", ""), "0");
  EXPECT_EQ(back.ReadString("Global", "WriteLogs", ""), "1");
  EXPECT_EQ(back.ReadString("Global", "WriteArc", ""), "0");
  EXPECT_EQ(back.ReadString("form_Setup", "etMDB.Text", ""), db.name());
  // The file ends up readable by neither group nor others.
  EXPECT_EQ(QFile::permissions(ini) & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

// kill() leaves no chance to clean up, so the lock stays behind; the next run must still start,
// and it waits for a total of 2 because the first run's log already holds one.
TEST_F(GathexProcessTest, LockOfAKilledServerDoesNotBlockTheNextStart) {
  QProcess killed;
  start(killed);
  ASSERT_TRUE(waitStarted(killed, 1));
  killed.kill();
  ASSERT_TRUE(killed.waitForFinished(10000));

  QProcess next;
  start(next);
  EXPECT_TRUE(waitStarted(next, 2)) << next.readAllStandardError().toStdString();
  next.terminate();
  ASSERT_TRUE(next.waitForFinished(30000));
  EXPECT_EQ(next.exitCode(), 0);
}

TEST_F(GathexProcessTest, ClusterHostThatCannotListenShutsTheServerDown) {
  // Another process holds the cluster port.
  QTcpServer holder;
  // Port 0 makes the holder take any free port, which is then handed to the server as its cluster
  // port.
  ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
  TIniFile f(ini);
  f.WriteInteger("Global", "ServerMode", 1);
  f.WriteInteger("Global", "ClusterTcpPort", holder.serverPort());
  f.WriteString("Global", "ClusterBroadcastAddress", "127.0.0.1");
  f.WriteInteger("Global", "ClusterUdpPort", 9);
  ASSERT_TRUE(f.UpdateFile());

  QProcess server;
  start(server);
  // The server must end by itself with a non-zero code, an error on stderr, and no start message
  // in any log.
  ASSERT_TRUE(server.waitForFinished(20000));
  EXPECT_NE(server.exitCode(), 0);
  EXPECT_TRUE(QString::fromLocal8Bit(server.readAllStandardError()).contains("Ошибка: "));
  EXPECT_EQ(startedCount(), 0);
}

// The SIA DC-09 receiver starts headless from its Server.ini section and stores through the
// server's own database manager.
TEST_F(GathexProcessTest, Dc09ReceiverStartsFromItsSectionAndStores) {
  // A free local port is taken and released at once, so the server can bind the same number for
  // TCP and UDP.
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const int port = probe.serverPort();
  probe.close();
  {
    TIniFile f(ini);
    f.WriteBool("DC09", "EnableCOM.Checked", true);
    f.WriteBool("DC09", "cbTcp.Checked", true);
    f.WriteString("DC09", "etTcpPort.Text", QString::number(port));
    f.WriteBool("DC09", "cbUdp.Checked", true);
    f.WriteString("DC09", "etUdpPort.Text", QString::number(port));
    ASSERT_TRUE(f.UpdateFile());
  }
  const QString key = "000102030405060708090A0B0C0D0E0F";
  // The same key sits in the account row and in the simulated panel, so the panel's messages are
  // read and its replies decoded with one key.
  ASSERT_TRUE(db.conn().exec("insert into dc09_accounts (account, id_obj, aes_key, encrypted) values ('1234', 2, :k, 1)",
                             {{"k", key}}));
  QProcess server;
  start(server);
  ASSERT_TRUE(waitStarted(server, 1)) << server.readAllStandardError().toStdString();
  TDc09PanelSpec spec;
  spec.account = "1234";
  spec.keyHex = key;
  TDc09Panel panel(spec);
  TDc09TcpClient tcp;
  ASSERT_TRUE(tcp.connectTo("127.0.0.1", port));
  // One message goes over TCP and one over UDP, differing only in the last argument, and each must
  // be answered with ACK.
  EXPECT_EQ(ReadDc09Reply(tcp.exchange(panel.contactId(1, 130, 1, 4)), panel.key()).token, "ACK");
  TDc09UdpClient udp;
  ASSERT_TRUE(udp.open("127.0.0.1", port));
  EXPECT_EQ(ReadDc09Reply(udp.exchange(panel.contactId(1, 130, 1, 5)), panel.key()).token, "ACK");
  // Both messages are stored for object 2, the object account 1234 maps to, under message 1301
  // with a comment starting "DC-09".
  EXPECT_EQ(db.scalar("select count(*) from sgn where id_obj=2 and id_mes=1301 and comn like 'DC-09%'"), 2);
  server.terminate();
  ASSERT_TRUE(server.waitForFinished(30000));
  EXPECT_EQ(server.exitCode(), 0);
}

// The headless server reads tcp_surgard.ini beside its Server.ini, forwards to the enabled target
// only, and on SIGTERM stops the forwarder within the shutdown bound, its position written.
TEST_F(GathexProcessTest, SurgardForwarderRunsFromItsFileAndStopsOnSigterm) {
  TSurgardTcpReceiver receiver;
  ASSERT_TRUE(receiver.listen());
  // Three arc rows for object 1, with id_sgn 1 to 3, are what the forwarder has to send.
  for (int n = 1; n <= 3; ++n)
    ASSERT_TRUE(db.conn().exec("insert into arc (id_sgn, id_obj, str1) values (:n, 1, :s)",
                               {{"n", n}, {"s", QString("00011811300100%1").arg(n)}}));
  const QString fwdIni = dir.filePath("tcp_surgard.ini");
  {
    TIniFile f(fwdIni);
    // Both targets point at the same receiver, so anything sent by the disabled target "43" would
    // show up as extra lines or an extra connection.
    f.WriteString("42", "enabled", "1");
    f.WriteString("42", "port", QString::number(receiver.port()));
    f.WriteString("42", "reconnectDelay", "1");
    f.WriteString("43", "enabled", "0");  // a target that is off sends nothing
    f.WriteString("43", "port", QString::number(receiver.port()));
    ASSERT_TRUE(f.UpdateFile());
  }
  QProcess server;
  start(server);
  ASSERT_TRUE(waitStarted(server, 1));
  ASSERT_TRUE(receiver.waitLines(3, 15000));
  // The lines arrive in id_sgn order, one for each arc row.
  EXPECT_EQ(receiver.lines(), (QStringList{"5011 180001E13001001", "5011 180001E13001002", "5011 180001E13001003"}));
  QElapsedTimer t;
  t.start();
  server.terminate();
  ASSERT_TRUE(server.waitForFinished(30000));
  // The forwarder has to stop inside the shutdown bound, checked here as under 10 s from SIGTERM
  // to exit.
  EXPECT_LT(t.elapsed(), 10000);
  // The stored position is the id_sgn of the last row delivered, and a single connection shows
  // that only target "42" connected.
  EXPECT_EQ(TIniFile(fwdIni).ReadString("42", "lastDeliveredID", ""), "3");
  EXPECT_EQ(receiver.connections(), 1);
}
