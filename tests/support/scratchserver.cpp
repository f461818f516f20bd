/*
 * Runs a throwaway MariaDB server in a temporary directory. install runs mariadb-install-db once
 * into its data folder; start launches mariadbd on a free loopback port and polls until a
 * connection works; stop sends SIGTERM and waits. m_port is kept across restarts, so connection
 * settings from params stay valid. m_error holds the reason for the last failure.
 */
#include "tests/support/scratchserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <csignal>

#include "shared/db/dbconnection.h"

namespace {

// PATH is searched first, then the sbin folders, where the database tools often lie outside a
// normal user's PATH.
QString findTool(const QString& name) {
  QString path = QStandardPaths::findExecutable(name);
  if (path.isEmpty())
    path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin"),
                                                 QStringLiteral("/usr/bin")});
  return path;
}

// A loopback port nobody listens on right now.
int freePort() {
  // Returns 0 on failure; the port is free only at the moment of asking.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

QStringList rootSwitch() {
  // mariadbd refuses to run as root unless told so; the switch is added only when the effective
  // user is root.
  return ::geteuid() == 0 ? QStringList{QStringLiteral("--user=root")} : QStringList{};
}

}  // namespace

ScratchMariaDb::ScratchMariaDb() = default;

ScratchMariaDb::~ScratchMariaDb() { stop(); }

TDBParams ScratchMariaDb::params(const QString& database) const {
  TDBParams p;
  p.host = QStringLiteral("127.0.0.1");
  p.port = m_port;
  p.user = QStringLiteral("root");
  // The server runs with --skip-grant-tables, so the login is not checked and no password is
  // given.
  p.password.clear();
  p.database = database;
  return p;
}

bool ScratchMariaDb::install() {
  if (!m_dir.isValid()) {
    m_error = QStringLiteral("no temporary directory");
    return false;
  }
  const QString tool = findTool(QStringLiteral("mariadb-install-db"));
  if (tool.isEmpty()) {
    m_error = QStringLiteral("mariadb-install-db not found");
    return false;
  }
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(tool, QStringList{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + m_dir.filePath(QStringLiteral("data")),
                            QStringLiteral("--auth-root-authentication-method=normal"), QStringLiteral("--skip-test-db")} +
                    rootSwitch());
  // Installation gets up to two minutes; a failure keeps the last 2000 characters of the merged
  // output.
  if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    m_error = QStringLiteral("mariadb-install-db failed: ") + QString::fromLocal8Bit(p.readAll()).right(2000);
    return false;
  }
  m_installed = true;
  return true;
}

bool ScratchMariaDb::answers() const {
  TDBConnection c;
  // Each call makes a fresh connection attempt with params().
  return c.MyConnectDB(params());
}

bool ScratchMariaDb::running() const { return m_server && m_server->state() != QProcess::NotRunning; }

bool ScratchMariaDb::start() {
  if (running()) return true;
  // Installation happens on the first start only; later starts reuse the same data folder.
  if (!m_installed && !install()) return false;
  const QString server = findTool(QStringLiteral("mariadbd"));
  if (server.isEmpty()) {
    m_error = QStringLiteral("mariadbd not found");
    return false;
  }
  // The port is chosen once, so a restart keeps it.
  if (m_port == 0) m_port = freePort();
  const QString log = m_dir.filePath(QStringLiteral("error.log"));
  m_server = std::make_unique<QProcess>();
  m_server->setProcessChannelMode(QProcess::MergedChannels);
  // Console output is discarded; server errors go to error.log through --log-error, which a failed
  // start reads back.
  m_server->setStandardOutputFile(QProcess::nullDevice());
  m_server->start(server, QStringList{QStringLiteral("--no-defaults"),
                                      QStringLiteral("--datadir=") + m_dir.filePath(QStringLiteral("data")),
                                      QStringLiteral("--socket=") + m_dir.filePath(QStringLiteral("mysqld.sock")),
                                      QStringLiteral("--pid-file=") + m_dir.filePath(QStringLiteral("mysqld.pid")),
                                      QStringLiteral("--log-error=") + log,
                                      QStringLiteral("--port=%1").arg(m_port),
                                      QStringLiteral("--bind-address=127.0.0.1"),
                                      QStringLiteral("--skip-grant-tables"),
                                      QStringLiteral("--skip-name-resolve"),
                                      QStringLiteral("--innodb-buffer-pool-size=16M")} +
                              rootSwitch());
  if (!m_server->waitForStarted(10000)) {
    m_error = QStringLiteral("mariadbd did not start: ") + m_server->errorString();
    m_server.reset();
    return false;
  }
  // It polls for up to 60 s in 50 ms steps and stops early once the process has ended.
  const QDeadlineTimer deadline(60000);
  while (!deadline.hasExpired()) {
    if (answers()) return true;
    if (m_server->state() == QProcess::NotRunning) break;
    QThread::msleep(50);
  }
  QFile f(log);
  f.open(QIODevice::ReadOnly);
  m_error = QStringLiteral("mariadbd on port %1 does not answer: ").arg(m_port) +
            QString::fromLocal8Bit(f.readAll()).right(2000);
  stop();
  return false;
}

bool ScratchMariaDb::stop() {
  if (!m_server) return true;
  bool ok = true;
  if (m_server->state() != QProcess::NotRunning) {
    ::kill(static_cast<pid_t>(m_server->processId()), SIGTERM);
    if (!m_server->waitForFinished(60000)) {
      m_server->kill();
      m_server->waitForFinished(5000);
      ok = false;
    }
  }
  // Dropping the process object makes running false, so start can launch the server again.
  m_server.reset();
  return ok;
}
