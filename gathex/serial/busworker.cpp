/*
 * Drives the master side of a half-duplex serial bus. request drains stale input, pauses, and
 * sends a command byte by byte with RTS raised. It then drops RTS and collects the reply until an
 * expected text appears or the time runs out. Waits go through the stop signal, and the reply wait
 * and the retry loop end once it is raised. Only bytes 10..127 are kept. The port is deleted on
 * destruction only when ownsPort was set.
 */
#include "gathex/serial/busworker.h"

#include <QElapsedTimer>

#include "gathex/serial/comport.h"
#include "shared/log/logger.h"
#include "shared/thread/stopsignal.h"

TBusPortWorker::TBusPortWorker(QSerialPort* port, bool ownsPort, TLogger* sink, const TStopSignal& stop)
    : m_port(port), m_ownsPort(ownsPort), m_sink(sink), m_stop(stop) {}

TBusPortWorker::~TBusPortWorker() {
  if (m_ownsPort) delete m_port;
}

void TBusPortWorker::receiveMode() {
  if (!isOpen()) return;
  m_port->setRequestToSend(false);
  // A pseudo-terminal has no RTS line; that is no fault of the bus.
  if (m_port->error() == QSerialPort::UnsupportedOperationError) m_port->clearError();
}

void TBusPortWorker::transmitMode() {
  if (!isOpen()) return;
  m_port->setRequestToSend(true);
  if (m_port->error() == QSerialPort::UnsupportedOperationError) m_port->clearError();
}

void TBusPortWorker::sink(const QString& line) {
  if (m_sink)
    m_sink->WriteLine(line);
  else
    m_stop.waitFor(2);
}

void TBusPortWorker::readInto(QByteArray& text) {
  if (!isOpen()) return;
  // Reading repeats while bytes are still waiting, so data arriving during a read is taken as
  // well. Bytes outside 10..127 are dropped.
  while (WaitingBytes(*m_port) > 0) {
    for (char ch : m_port->readAll()) {
      const auto b = static_cast<unsigned char>(ch);
      if (b >= 10 && b <= 127) text += ch;
    }
  }
}

void TBusPortWorker::drain() {
  receiveMode();
  QByteArray text;
  readInto(text);
  if (!text.isEmpty() && m_sink) m_sink->WriteLine(QStringLiteral("$$$: ") + QString::fromLatin1(text));
}

void TBusPortWorker::send(const QByteArray& text) {
  transmitMode();
  if (!isOpen()) return;
  for (char ch : text) {
    // The pause comes before every byte, so a 5-byte command takes at least 10 ms.
    m_stop.waitFor(2);
    WriteBlock(*m_port, QByteArray(1, ch));
  }
}

bool TBusPortWorker::waitFor(QByteArray& reply, int timeoutMs, const QByteArray& expected) {
  receiveMode();
  reply.clear();
  const QByteArray wanted = expected.toUpper();
  QElapsedTimer clock;
  clock.start();
  while (isOpen() && !m_stop.isRaised()) {
    // The remaining time is recomputed each round. Once it is negative the loop ends, so a zero
    // timeout still gives one short round.
    const qint64 left = timeoutMs - clock.elapsed();
    if (left < 0) break;
    // Block until bytes come (or a short slice passes, to notice the stop signal).
    if (m_port->bytesAvailable() == 0) {
      // The wait is capped at 10 ms so the stop signal is checked often. A timeout error is
      // cleared so it does not remain on the port.
      m_port->waitForReadyRead(static_cast<int>(qMin<qint64>(left, 10)));
      if (m_port->error() == QSerialPort::TimeoutError) m_port->clearError();
    }
    while (m_port->bytesAvailable() > 0) {
      char ch = 0;
      if (!m_port->getChar(&ch)) break;
      const auto b = static_cast<unsigned char>(ch);
      if (b < 10 || b > 127) continue;
      reply += ch;
      // Matching ignores case: expected "OK" matches a reply holding "ok". The function returns on
      // the byte that completes the match, and later bytes stay in the port for the next drain.
      if (reply.toUpper().contains(wanted)) return true;
    }
  }
  // After the time runs out or the stop signal is raised, one last check is made on whatever came.
  return reply.toUpper().contains(wanted);
}

bool TBusPortWorker::request(const QByteArray& command, QByteArray& reply, bool strict, int timeoutMs,
                             int tries, const QByteArray& expected) {
  if (!isOpen()) return false;
  // An empty expected text means the reply must contain a CR.
  const QByteArray wanted = expected.isEmpty() ? QByteArray(1, '\r') : expected;
  bool result = false;
  for (int attempt = 0; attempt < tries && isOpen() && !m_stop.isRaised(); ++attempt) {
    drain();
    m_stop.waitFor(kSettleMs);
    reply.clear();
    send(command);
    sink(QStringLiteral("#com<-: ") + QString::fromLatin1(command));
    const bool found = waitFor(reply, timeoutMs, wanted);
    sink(QStringLiteral("@com->: ") + QString::fromLatin1(reply));
    if (found) return true;
    // Only the last attempt decides a failed request. A non-empty reply without the expected text
    // counts when strict is clear, and an empty reply never counts. For example, with three tries
    // and strict clear, a final reply of "ERR" returns true.
    result = !reply.isEmpty() && !strict;
  }
  return result;
}
