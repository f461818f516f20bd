/*
 * Implements TCommunication over a QSerialPort that it only borrows, or frees when told it owns
 * it. Write purges both directions, raises RTS under direction control and sends byte by byte. The
 * reads lower RTS and collect bytes, optionally filtered, until a wanted text appears
 * (case-insensitive), time runs out or the stop signal is raised. The shorter overloads only add
 * the default timeout or a throwaway buffer.
 */
#include "gathex/serial/comportworker.h"

#include <QDateTime>
#include <QThread>

#include "gathex/core/serverstate.h"
#include "gathex/serial/comport.h"
#include "shared/log/logger.h"
#include "shared/thread/stopsignal.h"

TComPortWorker::TComPortWorker(QSerialPort* port, bool filter, bool ownsPort,
                               bool directionControl, TLogger* log, const TStopSignal* stop)
    : m_port(port),
      m_ownsPort(ownsPort),
      m_defaultTimeout(300),
      m_directionControl(directionControl),
      m_filter(filter),
      m_log(log ? log : &DummyLogger()),
      m_stop(stop ? *stop : ServerStopSignal()) {}

TComPortWorker::~TComPortWorker() {
  if (m_ownsPort) delete m_port;
}

bool TComPortWorker::IsOpen() { return m_port && m_port->isOpen(); }

// Send always reports success, so a failed write shows only as a missing answer.
bool TComPortWorker::Send(const QByteArray& text) {
  Write(text);
  return true;
}

bool TComPortWorker::keep(char ch) const {
  const auto b = static_cast<unsigned char>(ch);
  // With the filter, bytes 0 to 13 (CR and LF among them) and 128 to 255 are dropped.
  return !m_filter || (b >= 14 && b <= 127);
}

void TComPortWorker::Purge() {
  if (IsOpen()) m_port->clear(QSerialPort::AllDirections);
}

void TComPortWorker::ReadAvailable(QByteArray& text) {
  if (m_directionControl) ClrRTS(m_port, *m_log);
  if (!IsOpen()) return;
  while (WaitingBytes(*m_port) > 0) {
    const QByteArray chunk = m_port->readAll();
    for (char ch : chunk)
      if (keep(ch)) text += ch;
  }
}

void TComPortWorker::Write(const QByteArray& text) {
  // Purging discards stale input, so an answer read after this write cannot be an older reply.
  Purge();
  if (m_directionControl) SetRTS(m_port, *m_log);
  if (!IsOpen()) return;
  for (char ch : text) {
    WriteBlock(*m_port, QByteArray(1, ch));
    QThread::msleep(2);
  }
}

namespace {
// The waits measure with the time of day, so a wait that spans midnight ends early.
qint64 msOfDay() { return QTime::currentTime().msecsSinceStartOfDay(); }
bool within(qint64 start, int timeoutMs) {
  const qint64 elapsed = msOfDay() - start;
  return elapsed >= 0 && elapsed <= timeoutMs;
}
}  // namespace

bool TComPortWorker::WaitFor(QByteArray& received, const QByteArray& expected, int timeoutMs) {
  if (m_directionControl) ClrRTS(m_port, *m_log);
  received.clear();
  // Both sides are compared upper-cased, so "ok" matches "OK". The match is checked after every
  // byte, so the wait returns as soon as the text is complete and later bytes stay in the port.
  const QByteArray wanted = expected.toUpper();
  const qint64 start = msOfDay();
  while (within(start, timeoutMs) && !m_stop.isRaised()) {
    if (IsOpen()) {
      char ch = 0;
      while (WaitingBytes(*m_port) > 0 && m_port->getChar(&ch)) {
        if (!keep(ch)) continue;
        received += ch;
        if (received.toUpper().contains(wanted)) return true;
      }
    }
    // Also reached when the port is closed or had no data. An empty expected text already matches
    // here.
    if (received.toUpper().contains(wanted)) return true;
    m_stop.waitFor(20);
  }
  return false;
}

bool TComPortWorker::WaitForAny(QByteArray& received, const QList<QByteArray>& texts,
                                int timeoutMs) {
  received.clear();
  auto anyHit = [&] {
    const QByteArray upper = received.toUpper();
    for (const QByteArray& t : texts)
      if (upper.contains(t.toUpper())) return true;
    return false;
  };
  const qint64 start = msOfDay();
  while (within(start, timeoutMs) && !m_stop.isRaised()) {
    ReadAvailable(received);
    if (anyHit()) return true;
    m_stop.waitFor(20);
  }
  // If the stop signal was raised before the first pass, this is the only check, and it runs on an
  // empty buffer.
  return anyHit();
}

bool TComPortWorker::WaitFor(QByteArray& received, const QByteArray& expected) {
  return WaitFor(received, expected, m_defaultTimeout);
}
bool TComPortWorker::WaitForAny(QByteArray& received, const QList<QByteArray>& texts) {
  return WaitForAny(received, texts, m_defaultTimeout);
}
bool TComPortWorker::WaitFor(const QByteArray& expected, int timeoutMs) {
  QByteArray received;
  return WaitFor(received, expected, timeoutMs);
}
bool TComPortWorker::WaitForAny(const QList<QByteArray>& texts, int timeoutMs) {
  QByteArray received;
  return WaitForAny(received, texts, timeoutMs);
}
bool TComPortWorker::WaitFor(const QByteArray& expected) {
  return WaitFor(expected, m_defaultTimeout);
}
bool TComPortWorker::WaitForAny(const QList<QByteArray>& texts) {
  return WaitForAny(texts, m_defaultTimeout);
}
