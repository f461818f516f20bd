/*
 * Drives one modem call over a serial port as a command-and-answer dialogue. dial opens and
 * configures the port, sends each set-up command through setupCommand, dials the filtered number,
 * then switches to voice and raises the gains. Every wait goes through waitForAny, which collects
 * port bytes in m_buffer until an expected answer shows up, the deadline passes or cancel is
 * raised. Any failure goes through fail, which resets the modem and closes the port, so a failed
 * dial leaves nothing open.
 */
#include "xqm6/feed/voicedial.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QThread>

const char* const kDialBusyText = "Занято";
const char* const kDialErrorText = "Ошибка на комманду ATD";

namespace {
const QByteArray kCrLf("\r\n");
}

TVoiceDialer::TVoiceDialer(const TDialTimeouts& timeouts) : m_t(timeouts) {}

TVoiceDialer::~TVoiceDialer() {
  if (m_port && m_port->isOpen()) m_port->close();
}

bool TVoiceDialer::isOpen() const { return m_port && m_port->isOpen(); }

void TVoiceDialer::sleepMs(int ms) { m_cancel.waitFor(ms); }

// The text is logged in m_sent before it is written, so the log also holds a command that failed
// to go out. Success needs the whole text written and then either flushed within 1 s or nothing
// left to write.
bool TVoiceDialer::send(const QByteArray& text) {
  if (!isOpen()) return false;
  m_sent << text;
  if (m_port->write(text) != text.size()) return false;
  return m_port->waitForBytesWritten(1000) || m_port->bytesToWrite() == 0;
}

int TVoiceDialer::waitForAny(const QList<QByteArray>& answers, int timeoutMs) {
  QDeadlineTimer until(timeoutMs);
  for (;;) {
    // Answers are tried in list order, not by their place in the buffer: with "BUSY ... OK"
    // buffered and OK listed first, the result is 0.
    for (int i = 0; i < answers.size(); ++i) {
      const qsizetype at = m_buffer.indexOf(answers[i]);
      if (at >= 0) {
        // Everything up to the end of the match is consumed; bytes after it stay for the next
        // wait.
        m_buffer.remove(0, at + answers[i].size());
        return i;
      }
    }
    // The buffer is searched once more before giving up, so an answer already received still
    // counts after the deadline.
    if (until.hasExpired() || m_cancel.isRaised() || !isOpen()) return -1;
    if (m_port->waitForReadyRead(50) || m_port->bytesAvailable() > 0) m_buffer += m_port->readAll();
    if (m_port->error() == QSerialPort::ResourceError) return -1;  // the device went away
    // Keep only a tail: an answer is short, a chatty modem must not grow the buffer.
    if (m_buffer.size() > 4096) m_buffer = m_buffer.right(256);
  }
}

// m_buffer is cleared first so the reset's own answer is not read as the reply to anything; the
// send result is ignored because the port is closed anyway.
TResult TVoiceDialer::fail(const QString& text) {
  if (isOpen()) {
    m_buffer.clear();
    send(kCrLf + "ATZ" + kCrLf);  // errors ignored
    m_port->close();
  }
  return TResult::Fail(QStringLiteral("TVoiceDialer"), text);
}

TResult TVoiceDialer::setupCommand(const QByteArray& command) {
  // The modem may still be busy with the previous command: the command is repeated, but only a
  // few times, then the call gives up.
  for (int attempt = 0; attempt < m_t.setupAttempts && !m_cancel.isRaised(); ++attempt) {
    if (!send(kCrLf + command + kCrLf)) break;
    if (waitForAny({QByteArrayLiteral("OK")}, m_t.setupAnswer) == 0) return {};
  }
  return fail(m_cancel.isRaised() ? QStringLiteral("Вызов прерван")
                       : QStringLiteral("Модем не отвечает на команду ") + QString::fromLatin1(command));
}

TResult TVoiceDialer::dial(const QString& portName, const QString& number) {
  // Each dial starts from a clean state: a cancel left over from an earlier call, old answers and
  // the old log are dropped, and the previous port object is replaced.
  m_cancel.reset();
  m_buffer.clear();
  m_sent.clear();
  m_port = std::make_unique<QSerialPort>();
  m_port->setPortName(portName);
  if (!m_port->open(QIODevice::ReadWrite))
    return fail(QStringLiteral("Не удалось открыть порт ") + portName + QStringLiteral(": ") + m_port->errorString());
  m_port->setBaudRate(19200);
  m_port->setDataBits(QSerialPort::Data8);
  m_port->setParity(QSerialPort::NoParity);
  m_port->setStopBits(QSerialPort::OneStop);
  m_port->setFlowControl(QSerialPort::SoftwareControl);
  m_port->setDataTerminalReady(true);
  // Stale bytes are discarded so an earlier answer cannot be taken for the reply to ATZ.
  m_port->clear();
  sleepMs(50);

  // Commands go out in this order; the first one that gets no OK within setupAttempts tries ends
  // the dial, and setupCommand has already closed the port.
  for (const char* cmd : {"ATZ", "AT+fclass=8", "AT+vsp=1", "AT+vls=3"}) {
    if (TResult r = setupCommand(QByteArray(cmd)); !r) return r;
  }
  // Only digits and the dial modifiers reach the modem: a number is data, not a command.
  QByteArray digits;
  // For example "+7 (495) 123-45-67" becomes "+74951234567"; text with no digits or modifiers
  // gives an empty number and fails below.
  for (QChar c : number) {
    if (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('*') || c == QLatin1Char('#') ||
        c == QLatin1Char(','))
      digits += char(c.unicode());
  }
  if (digits.isEmpty()) return fail(QStringLiteral("Не указан номер телефона"));
  if (!send(kCrLf + "ATDt" + digits + ";" + kCrLf)) return fail(kDialErrorText);
  const int answer = waitForAny({QByteArrayLiteral("OK"), QByteArrayLiteral("ERROR"), QByteArrayLiteral("BUSY"),
                                 QByteArrayLiteral("NO CARIER"), QByteArrayLiteral("NO CARRIER")},
                                m_t.dialAnswer);
  // A cancel during the wait wins over whatever answer was seen.
  if (m_cancel.isRaised()) return fail(QStringLiteral("Вызов прерван"));
  // Index 1 is ERROR; 2 and up (BUSY and both carrier spellings) are reported as busy. A timeout
  // (-1) or OK (0) goes on to the voice set-up.
  if (answer == 1) return fail(QString::fromUtf8(kDialErrorText));
  if (answer >= 2) return fail(QString::fromUtf8(kDialBusyText));
  if (TResult r = setupCommand(QByteArrayLiteral("AT+vls=3")); !r) return r;
  for (const char* gain : {"AT+vgm=255", "AT+vgs=255"}) {
    if (!send(kCrLf + gain + kCrLf)) return fail(kDialErrorText);
    // A missing OK after a gain command does not fail the call; the wait only gives the modem time
    // to answer.
    waitForAny({QByteArrayLiteral("OK")}, m_t.gainAnswer);
  }
  return {};
}

void TVoiceDialer::hangUp() {
  if (!isOpen()) return;
  send(kCrLf + "ATZ" + kCrLf);
  // A short pause before closing lets the reset leave the port; this wait, unlike sleepMs, is not
  // cut short by cancel.
  QThread::msleep(50);
  m_port->close();
}
