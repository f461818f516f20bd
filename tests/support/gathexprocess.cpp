/*
 * Runs the receiving server as a child process on a folder of its own. writeIni fills Server.ini;
 * start launches the program headless with a runtime folder and appends its two output streams to
 * files in the folder; kill or terminate end it, and the destructor kills a process still running.
 * writeIni has to come first, since start passes the ini path on the command line. The two free
 * functions probe loopback ports with plain sockets: one finds a port to hand to a listener, the
 * other asks whether a listener takes connections yet.
 */
#include "tests/support/gathexprocess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "shared/ini/inifile.h"

GathexProcess::GathexProcess(const QString& program, const QString& folder)
    : m_program(program), m_folder(folder) {
  // Both folders are made up front because Server.ini names folder/log and start points
  // GX_RUNTIME_DIR at folder/run.
  QDir().mkpath(m_folder + "/log");
  QDir().mkpath(m_folder + "/run");
}

GathexProcess::~GathexProcess() {
  if (m_process && m_process->state() != QProcess::NotRunning) kill();
}

QString GathexProcess::iniPath() const { return m_folder + "/Server.ini"; }

bool GathexProcess::writeIni(const TDBParams& db, int vistrel5Port, int vistrelPort) {
  TIniFile f(iniPath());
  f.WriteString("Global", "ClusterNumber", "1");
  f.WriteInteger("Global", "ServerMode", 0);
  f.WriteBool("Global", "WriteLogs", true);
  f.WriteString("form_Setup", "etMServer.Text", db.host);
  f.WriteString("form_Setup", "cb_MySQLPort.Text", QString::number(db.port));
  f.WriteString("form_Setup", "etMDB.Text", db.database);
  f.WriteString("form_Setup", "etMUser.Text", db.user);
  f.WriteString("form_Setup", "etMPswd.Text", db.password);
  f.WriteString("form_Setup", "etLog.Text", m_folder + "/log");
  f.WriteBool("form_Setup", "cbEnableArmControl.Checked", false);
  // A port of 0 switches the listener off: EnableCOM is written false and the port is written as
  // 0.
  f.WriteBool("Vistrel5", "EnableCOM.Checked", vistrel5Port > 0);
  f.WriteInteger("Vistrel5", "DefaultPort.Text", vistrel5Port);
  f.WriteBool("Vistrel5", "CheckPassword.Checked", true);
  f.WriteBool("Vistrel", "EnableCOM.Checked", vistrelPort > 0);
  f.WriteInteger("Vistrel", "DefaultPort.Text", vistrelPort);
  f.WriteBool("Vistrel", "CheckPassword.Checked", true);
  // The file holds the database password, so it is left readable and writable by its owner alone.
  if (!f.UpdateFile()) return false;
  QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::WriteOwner);
  return true;
}

bool GathexProcess::start() {
  // A running process makes start refuse, so a restart needs kill or terminate first; a finished
  // process object is simply replaced.
  if (m_process && m_process->state() != QProcess::NotRunning) return false;
  m_process = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("GX_RUNTIME_DIR", m_folder + "/run");
  // With both display variables gone, the server cannot reach a graphical session even when the
  // test runs inside one.
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  m_process->setProcessEnvironment(env);
  // Append keeps the output of every start, across kills, in one file, which errorOutput reads
  // back.
  m_process->setStandardOutputFile(m_folder + "/gathex.out", QIODevice::Append);
  m_process->setStandardErrorFile(m_folder + "/gathex.err", QIODevice::Append);
  m_process->setProgram(m_program);
  m_process->setArguments({"--headless", "--ini=" + iniPath()});
  m_process->start();
  // True only means the process started within 10 s, not that its listener is ready;
  // LoopbackPortAccepts tells that.
  return m_process->waitForStarted(10000);
}

bool GathexProcess::running() {
  if (!m_process) return false;
  m_process->waitForFinished(0);  // lets the process object notice an end
  return m_process->state() == QProcess::Running;
}

void GathexProcess::kill() {
  if (!m_process) return;
  m_process->kill();
  // On Unix QProcess::kill sends SIGKILL; this waits up to 10 s for the process to be reaped.
  m_process->waitForFinished(10000);
}

bool GathexProcess::terminate(int timeoutMs) {
  if (!m_process || m_process->state() == QProcess::NotRunning) return false;
  m_process->terminate();
  // When SIGTERM is not obeyed within timeoutMs, it falls back to SIGKILL and reports false.
  if (!m_process->waitForFinished(timeoutMs)) {
    kill();
    return false;
  }
  return m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
}

QString GathexProcess::errorOutput() const {
  QFile f(m_folder + "/gathex.err");
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Port 0 lets the kernel pick a free port, which getsockname reads back; closing the socket frees
// it again, so another process may take it before the server binds. Returns 0 on any failure.
int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  ::close(fd);
  return port;
}

bool LoopbackPortAccepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Success means a listener accepted the connection; a refused connection or no listener gives
  // false.
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}
