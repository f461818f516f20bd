/*
 * Simulates a first-generation Vistrel terminal. feed() splits the server's bytes at CRLF and
 * passes each '+' line to handle(), which answers from the spec's fields and records. Replies
 * carry an echo letter only when the version's last three digits exceed 23. Moving the read
 * pointer forward with "+i" acknowledges the non-empty records passed over and reports each one to
 * the sink.
 */
#include "tools/terminal-sim/vistrelterminal.h"

namespace {
// Wraps to 16 bits and gives four upper-case hex digits: 26 gives "001A", -1 gives "FFFF".
QByteArray hex4(int v) { return QByteArray::number(v & 0xFFFF, 16).rightJustified(4, '0').toUpper(); }
}  // namespace

QByteArray VistrelRecord(const QString& contactId) {
  // Nineteen zeros, then the Contact ID cut or padded with 'F' to 16 characters, then "00", so
  // always 37 characters.
  return QByteArray(19, '0') + contactId.toLatin1().leftJustified(16, 'F', true) + "00";
}

TVistrelTerminal::TVistrelTerminal(TVistrelTerminalSpec spec) : m_spec(std::move(spec)) {}

// right(3) of "VISTREL v1.023" is "023", which is 23, so there is no echo; a tail that does not
// parse counts as 0.
bool TVistrelTerminal::echo() const { return m_spec.version.right(3).toInt() > 23; }

QByteArray TVistrelTerminal::pointerReply(char letter, int value) const {
  return (echo() ? QByteArray(1, letter) : QByteArray()) + ">" + hex4(value) + "OK";
}

QByteArray TVistrelTerminal::announceTop(int mainPointer) {
  m_spec.mainPointer = mainPointer;
  return (echo() ? QByteArray("S") : QByteArray()) + ">" + hex4(mainPointer) + "00" + "OK";
}

QByteArray TVistrelTerminal::feed(const QByteArray& in) {
  // A partial line waits in m_buffer until its CRLF arrives.
  m_buffer += in;
  QByteArray out;
  for (;;) {
    const int end = m_buffer.indexOf("\r\n");
    if (end < 0) break;
    const QByteArray line = m_buffer.left(end);
    m_buffer.remove(0, end + 2);
    if (line == "READY") m_ready = true;
    else if (line.startsWith('+')) out += handle(line);
  }
  return out;
}

QByteArray TVistrelTerminal::handle(const QByteArray& cmd) {
  m_commands.append(QString::fromLatin1(cmd));
  // Any listed stem that starts the command silences it; the command is still logged above.
  for (const QByteArray& stem : m_spec.unanswered)
    if (cmd.startsWith(stem)) return {};
  bool ok = false;
  if (cmd == "+O") return ">" + m_spec.objectCode + "OK";
  if (cmd == "+N") return ">" + m_spec.password + "OK";
  if (cmd == "+v") return ">" + m_spec.version + "OK";
  if (cmd.startsWith("+p")) {
    if (cmd.size() > 2) m_spec.mainPointer = cmd.mid(2).toInt(&ok, 16);
    return pointerReply('p', m_spec.mainPointer);
  }
  if (cmd.startsWith("+i")) {
    if (cmd.size() > 2) {
      const int pointer = cmd.mid(2).toInt(&ok, 16);
      // Only text that parses as hex moves the read pointer; the reply always shows the pointer as
      // it then stands.
      if (ok) readPointerSet(pointer);
    }
    return pointerReply('i', m_spec.readPointer);
  }
  if (cmd.startsWith("+r")) {
    const int n = cmd.mid(2).toInt(&ok, 16);
    return VistrelRecord(m_spec.contactIds.value(n, QString(16, 'F'))) + "OK";
  }
  return {};
}

void TVistrelTerminal::readPointerSet(int pointer) {
  const int old = m_spec.readPointer;
  // Pointers wrap at 0x10000. With R=5 and P=9, three records wait (6, 7, 8); moving to 8 gives
  // moved 3 and acknowledges all three. A zero, backward or too-long move acknowledges none but
  // still sets the pointer.
  const int moved = (pointer - old) & 0xFFFF;
  const int waiting = (m_spec.mainPointer - old - 1) & 0xFFFF;  // R is the last record taken
  if (moved > 0 && moved <= waiting)
    for (int r = (old + 1) & 0xFFFF;; r = (r + 1) & 0xFFFF) {
      const QString cid = m_spec.contactIds.value(r);
      // Empty and all-'F' records are passed over without being counted.
      if (!cid.isEmpty() && cid.compare(QString(16, 'F'), Qt::CaseInsensitive) != 0) {
        ++m_acknowledged;
        if (m_sink) m_sink({cid, m_spec.objectCode, QStringLiteral("history")});
      }
      if (r == pointer) break;
    }
  m_spec.readPointer = pointer;
}
