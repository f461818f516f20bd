#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>

#include "shared/thread/stopsignal.h"

// Process-wide state of the receiving server. Start-up fills it once; every thread reads it.
// WriteLogs, LogRoot and ColonToPoint live in shared/log/logsettings.h, MySQLMode in
// shared/db/dbparams.h.

// The process's stop signal, owned by the server's start-up and shutdown (TServerSpine): lowered
// once the database manager exists, raised first thing at shutdown (and raised before start-up).
// Every worker is handed it and waits on it, or on a signal of its own under it.
TStopSignal& ServerStopSignal();

// The running flag as code that still reads a flag sees the stop signal: true while it is not
// raised. Setting it true lowers the signal, false raises it.
class TServerRunningFlag {
 public:
  bool load() const { return !ServerStopSignal().isRaised(); }
  operator bool() const { return load(); }  // NOLINT: read as the flag it stands for
  TServerRunningFlag& operator=(bool running);
};
extern TServerRunningFlag ServerRunning;
// Set when shutdown begins.
extern std::atomic<bool> ShuttingDown;
// The "-iV" switch: the Vistrel-5 server treats every terminal as supporting the newer features.
extern std::atomic<bool> ForceNewTerminalFeatures;

// Folder of the executable, with a trailing '/'.
QString ExeDir();
void SetExeDir(const QString& dir);

// LogRoot + date + '/' + time + '/' of the start instant; every log file of this run lives under it.
QString RunLogDir();
void SetRunLogDir(const QString& dir);
// The run folder of a start instant under logRoot (date and time with ":" turned into ".").
QString BuildRunLogDir(const QString& logRoot, const QDateTime& start);

// The start instant, taken first thing in start-up.
QDateTime StartInstant();
void SetStartInstant(const QDateTime& t);

// Reads the command line: only "-iV" (exact text, any position) is known; sets
// ForceNewTerminalFeatures and returns it.
bool ParseCommandLine(const QStringList& args);

// Waits ms milliseconds on the stop signal; returns early (false) when it is raised.
bool PauseWhileRunning(int ms);

// Keep-alive on an accepted TCP socket: when timeoutSec is not 0, SO_KEEPALIVE on, idle time
// timeoutSec seconds, probe interval 1 s. The one-argument form uses Global().SocketsTimeOut.
// False when the socket refused an option.
bool SetKeepAlive(qintptr socket, int timeoutSec);
bool SetKeepAlive(qintptr socket);

// Vistrel-5 terminal server figures the cluster status and the tray tip report; the terminal
// server keeps them current.
extern std::atomic<int> Vistrel5Connections;   // current terminal connections
extern std::atomic<int> Vistrel5ListenPort;    // listening port (0 when not listening)
extern std::atomic<int> KnownObjectConnections;  // objects known to the object connection manager
