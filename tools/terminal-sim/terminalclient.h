#pragma once
#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "tools/terminal-sim/vistrel5terminal.h"

// One simulated terminal on its own thread: connects to a server over TCP, answers the server's
// commands through TVistrel5Terminal and sends what the caller asks it to.
class TV5TerminalClient {
 public:
  explicit TV5TerminalClient(TV5TerminalSpec spec);
  ~TV5TerminalClient();

  bool connectTo(const QString& host, int port);
  // Sends raw bytes (an event line, a packed message, garbage).
  bool send(const QByteArray& bytes);
  // Waits until the check holds for the terminal (under its lock) or the time is up.
  bool waitFor(const std::function<bool(TVistrel5Terminal&)>& check, int timeoutMs);
  // The next answer to a message, or empty after timeoutMs.
  QByteArray nextAnswer(int timeoutMs);
  // Works on the terminal under its lock.
  void with(const std::function<void(TVistrel5Terminal&)>& fn);
  // True once the server has closed the connection.
  bool closedByServer() const { return m_closed.load(); }
  bool waitClosed(int timeoutMs);
  // Drops the connection without a word.
  void abort();

 private:
  void readLoop();

  TVistrel5Terminal m_terminal;
  int m_fd = -1;
  std::thread m_reader;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_closed{false};
  std::mutex m_lock;
  std::condition_variable m_changed;
};
