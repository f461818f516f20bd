#pragma once
#include <QString>
#include <memory>

#include "shared/db/dbparams.h"

class QProcess;

// The receiving server as a child process, headless, against a database, with a Server.ini, a
// log folder and a runtime folder of its own under `folder`; started, killed and started again
// as a test needs. Its standard output and error go to files in the folder.
class GathexProcess {
 public:
  GathexProcess(const QString& program, const QString& folder);
  ~GathexProcess();
  GathexProcess(const GathexProcess&) = delete;
  GathexProcess& operator=(const GathexProcess&) = delete;

  // Server.ini: the database, logs under folder/log, the Vistrel-5 listener on vistrel5Port and
  // the Vistrel listener on vistrelPort (0: off), no arming control.
  bool writeIni(const TDBParams& db, int vistrel5Port, int vistrelPort = 0);
  QString iniPath() const;
  QString folder() const { return m_folder; }

  bool start();
  bool running();
  // SIGKILL, and wait until the process is gone.
  void kill();
  // SIGTERM (the orderly shutdown); true when it ended by itself with exit code 0 in time.
  bool terminate(int timeoutMs);
  // What the server wrote to its standard error stream (all runs).
  QString errorOutput() const;

 private:
  QString m_program;
  QString m_folder;
  std::unique_ptr<QProcess> m_process;
};

// A port on 127.0.0.1 that nothing listens on at the moment of asking.
int FreeLoopbackPort();
// True when a listener on 127.0.0.1:port takes a connection now (closed again at once).
bool LoopbackPortAccepts(int port);
