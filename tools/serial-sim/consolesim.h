#pragma once
#include <QByteArray>
#include <QList>
#include <atomic>
#include <mutex>
#include <thread>

#include "tools/simline/simline.h"

// Plays a monitoring console that takes forwarded events on a serial line: a C-Nord CMS-420
// (lines ending in LF CR) or a Pyronix EXP (messages ending in CR). Every message received is
// kept and answered as told: ACK, NAK, ESC, "ERROR" or nothing.
class TConsoleSim {
 public:
  enum class Kind { CNord, Pyronix };
  enum class Answer { Ack, Nak, Esc, Error, Silent };

  TConsoleSim(TSimLine& line, Kind kind);
  ~TConsoleSim();
  TConsoleSim(const TConsoleSim&) = delete;
  TConsoleSim& operator=(const TConsoleSim&) = delete;

  void setAnswer(Answer answer) { m_answer = answer; }
  QList<QByteArray> received() const;  // without their terminators
  int count() const;

  void start();
  void stop();

 private:
  void serve();

  TSimLine& m_line;
  Kind m_kind;
  std::atomic<Answer> m_answer{Answer::Ack};
  mutable std::mutex m_lock;
  QList<QByteArray> m_received;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};
