/*
 * Collects the messages a station forwards, on its own thread. serve splits the line at the
 * terminator for the kind, stores each message under m_lock for received() and count(), then
 * writes the chosen answer. The answer is read per message, so setAnswer takes effect from the
 * next one.
 */
#include "tools/serial-sim/consolesim.h"

TConsoleSim::TConsoleSim(TSimLine& line, Kind kind) : m_line(line), m_kind(kind) {}
TConsoleSim::~TConsoleSim() { stop(); }

QList<QByteArray> TConsoleSim::received() const {
  std::lock_guard g(m_lock);
  return m_received;
}

int TConsoleSim::count() const {
  std::lock_guard g(m_lock);
  return m_received.size();
}

void TConsoleSim::start() {
  stop();
  m_stop = false;
  m_thread = std::thread([this] { serve(); });
}

void TConsoleSim::stop() {
  m_stop = true;
  if (m_thread.joinable()) m_thread.join();
}

void TConsoleSim::serve() {
  const QByteArray end = m_kind == Kind::CNord ? QByteArrayLiteral("\n\r") : QByteArrayLiteral("\r");
  QByteArray pending;
  while (!m_stop) {
    pending += m_line.read(20, end);
    int at;
    while ((at = pending.indexOf(end)) >= 0) {
      const QByteArray message = pending.left(at);
      // Only the terminator is removed; bytes after it stay for the next message.
      pending.remove(0, at + end.size());
      {
        std::lock_guard g(m_lock);
        m_received << message;
      }
      switch (m_answer.load()) {
        case Answer::Ack: m_line.write(QByteArray(1, '\x06')); break;
        case Answer::Nak: m_line.write(QByteArray(1, '\x15')); break;
        case Answer::Esc: m_line.write(QByteArray(1, '\x1B')); break;
        case Answer::Error: m_line.write(QByteArrayLiteral("ERROR")); break;
        case Answer::Silent: break;
      }
    }
    // Over 4096 bytes without a terminator are discarded.
    if (pending.size() > 4096) pending.clear();
  }
}
