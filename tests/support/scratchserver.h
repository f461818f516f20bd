#pragma once
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "shared/db/dbparams.h"

class QProcess;

// A throwaway MariaDB server of one test: its own data folder in a temporary directory, its own
// loopback port, no grant checks. It can be stopped and started again on the same port, so a
// test can take the server away from a running program without touching the shared one.
class ScratchMariaDb {
 public:
  ScratchMariaDb();
  ~ScratchMariaDb();
  ScratchMariaDb(const ScratchMariaDb&) = delete;
  ScratchMariaDb& operator=(const ScratchMariaDb&) = delete;

  // Creates the data folder on the first call; waits until the server answers.
  bool start();
  // SIGTERM and wait for the process to end (the server's own orderly shutdown).
  bool stop();
  bool running() const;

  int port() const { return m_port; }
  QString error() const { return m_error; }
  // Parameters for a connection to the server (any user and password get in).
  TDBParams params(const QString& database = QString()) const;

 private:
  bool install();
  bool answers() const;

  QTemporaryDir m_dir;
  std::unique_ptr<QProcess> m_server;
  int m_port = 0;
  bool m_installed = false;
  QString m_error;
};
