#include "tools/terminal-sim/vistrel5terminal.h"

namespace {

QByteArray hex4(int v) { return QByteArray::number(v & 0xFFFF, 16).rightJustified(4, '0').toUpper(); }

QByteArray xorText(const QByteArray& data) {
  unsigned char x = 0;
  for (char c : data) x ^= static_cast<unsigned char>(c);
  return QByteArray::number(x, 16).rightJustified(2, '0').toUpper();
}

QByteArray reply(const QByteArray& value) { return value + "\rOK\r"; }

}  // namespace

QByteArray V5HistoryRecord(const QDateTime& time, const QString& contactId) {
  return time.toString("HH:mm:ss dd/MM/yy").toLatin1() + " 00 " + contactId.toLatin1();
}

QByteArray V5PackMessage(int sequence, const QList<TV5PackedEvent>& events) {
  QList<QByteArray> rows;
  for (const TV5PackedEvent& e : events) {
    QByteArray row;
    const QDate d = e.time.date();
    const QTime t = e.time.time();
    row.append(char(t.hour())).append(char(t.minute())).append(char(t.second()));
    row.append(char(d.day())).append(char(d.month())).append(char(d.year() % 100));
    row.append(QByteArray::fromHex(e.contactId.toLatin1()));
    rows.append(row.leftJustified(14, '\0', true));
  }
  QByteArray body;
  for (int col = 0; col < 14; ++col) {
    int r = 0;
    while (r < rows.size()) {
      const char v = rows[r].at(col);
      int n = 1;
      while (r + n < rows.size() && rows[r + n].at(col) == v && n < 255) ++n;
      body.append(char(n)).append(v);
      r += n;
    }
  }
  unsigned char sum = 0, x = 0;
  for (char c : body) {
    sum = static_cast<unsigned char>(sum + static_cast<unsigned char>(c));
    x ^= static_cast<unsigned char>(c);
  }
  QByteArray m;
  m.append(char((sequence >> 8) & 0xFF)).append(char(sequence & 0xFF)).append(char(events.size()));
  m.append(body).append(char(sum)).append(char(x));
  return m;
}

QByteArray V5PackedLine(const QByteArray& packed) { return "PACK:" + packed + "\rOK\r"; }

QByteArray V5SingleLine(int sequence, const QDateTime& time, const QString& contactId,
                        bool breakChecksum) {
  const QByteArray id = QByteArray::number(sequence).rightJustified(8, '0');
  QByteArray payload = time.toString("HH:mm:ss dd/MM/yy").toLatin1() + " " + contactId.toLatin1() +
                       " " + id;
  QByteArray sum = xorText(payload);
  if (breakChecksum) sum = sum == "00" ? "01" : "00";
  return "Ev" + hex4(sequence) + ": " + payload + sum + "\r";
}

TVistrel5Terminal::TVistrel5Terminal(TV5TerminalSpec spec) : m_spec(std::move(spec)) {}

QList<QByteArray> TVistrel5Terminal::takeAnswers() {
  QList<QByteArray> a = m_answers;
  m_answers.clear();
  return a;
}

QByteArray TVistrel5Terminal::feed(const QByteArray& in) {
  m_buffer += in;
  QByteArray out;
  // Everything the server writes ends in CR: commands come as CR + command + CR.
  for (;;) {
    const int cr = m_buffer.indexOf('\r');
    if (cr < 0) break;
    QByteArray token = m_buffer.left(cr);
    m_buffer.remove(0, cr + 1);
    while (token.startsWith('\n')) token.remove(0, 1);
    if (token.isEmpty()) continue;
    if (token == "READY") {
      m_ready = true;
    } else if (token.startsWith("+ACK") || token.startsWith("+NACK") || token.startsWith("+AS=") ||
               token == "B") {
      m_answers.append(token + "\r");
    } else if (token.startsWith('+')) {
      out += handleCommand(token);
    }
  }
  return out;
}

QByteArray TVistrel5Terminal::handleCommand(const QByteArray& cmd) {
  m_commands.append(QString::fromLatin1(cmd));
  for (const QByteArray& stem : m_spec.unanswered)
    if (cmd.startsWith(stem) && (cmd.size() == stem.size() || stem.size() > 2)) return {};
  if (cmd == "+o") return reply("\r" + m_spec.objectCode);
  if (cmd == "+ps") return reply("\r" + m_spec.password);
  if (cmd == "+v") return reply("\r" + m_spec.version);
  if (cmd == "+FP") return reply("\rS" + hex4(m_spec.readPointer) + " C" + hex4(m_spec.mainPointer));
  if (cmd.startsWith("+fer")) {
    bool ok = false;
    const int n = cmd.mid(4).toInt(&ok, 16);
    return reply("\r" + m_spec.records.value(n, "00:00:00 00/00/00 00 FFFFFFFFFFFFFFFF"));
  }
  if (cmd.startsWith("+SC")) {
    bool ok = false;
    m_spec.readPointer = cmd.mid(3).toInt(&ok, 16);
    return reply("\rSC");
  }
  if (cmd == "+point") return reply("\r" + hex4(m_spec.pointReply));
  if (cmd.startsWith("+ipoint")) {
    bool ok = false;
    m_spec.readPointer = cmd.mid(7).toInt(&ok, 16);
    return reply("\rIP");
  }
  if (cmd == "+gt") {
    m_gprs = true;
    return reply("\rGT");
  }
  if (cmd == "+clpart") return reply("\r11");
  if (cmd == "+R") return reply("\r" + m_spec.partitionStates);
  if (cmd.startsWith("+R") && cmd.contains('=')) {
    if (!m_spec.answerPartitionCommands) return {};
    return reply("\r" + cmd.mid(cmd.indexOf('=') + 1));
  }
  if (cmd.startsWith("+trn%0009L")) return "ACK0009L" + cmd.mid(10) + "\r";
  return reply("\rERR");
}
