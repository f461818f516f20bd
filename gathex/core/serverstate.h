#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>

// Process-wide state of the receiving server. Start-up fills it once; every thread reads it.
// WriteLogs, LogRoot and ColonToPoint live in shared/log/logsettings.h, MySQLMode in
// shared/db/dbparams.h.

// Set once the database manager exists; cleared first thing at shutdown. Every worker loop,
// wait and pause ends when it is false.
extern std::atomic<bool> ServerRunning;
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

// Waits ms milliseconds in 10 ms steps; returns early (false) when ServerRunning drops.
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
