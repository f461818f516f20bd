/*
 * Models the terminal side of the Vistrel-5 protocol as a bytes-in, bytes-out state machine with
 * no socket of its own. feed splits the server's input at CR, answers "+" commands from the spec
 * and keeps +ACK, +NACK, +AS= and B lines as answers. Outgoing events are held as Message entries
 * in m_unacked until an answer equal to their ackKey removes them. History records between
 * readPointer and mainPointer are acknowledged when +SC moves the read pointer past them. Every
 * acknowledged event goes through report to the sink. connectionOpened and connectionLost reset
 * the per-connection state and either keep queued messages for resending or move their events into
 * history.
 */
#include "tools/terminal-sim/vistrel5terminal.h"

#include <QElapsedTimer>

namespace {

qint64 monoMs() {
  static QElapsedTimer t = [] {
    QElapsedTimer e;
    e.start();
    return e;
  }();
  return t.elapsed();
}

// Keeps the low 16 bits as four upper-case hex digits: 300 gives "012C" and -1 gives "FFFF".
QByteArray hex4(int v) { return QByteArray::number(v & 0xFFFF, 16).rightJustified(4, '0').toUpper(); }

// Takes the XOR of all bytes and writes it as two upper-case hex digits.
QByteArray xorText(const QByteArray& data) {
  unsigned char x = 0;
  for (char c : data) x ^= static_cast<unsigned char>(c);
  return QByteArray::number(x, 16).rightJustified(2, '0').toUpper();
}

// Every command answer ends in CR "OK" CR; the callers put the leading CR into value.
QByteArray reply(const QByteArray& value) { return value + "\rOK\r"; }

}  // namespace

QByteArray V5HistoryRecord(const QDateTime& time, const QString& contactId) {
  // The record is the time as "HH:mm:ss dd/MM/yy", then " 00 ", then the contact id, so the id is
  // the fourth space-separated field.
  return time.toString("HH:mm:ss dd/MM/yy").toLatin1() + " 00 " + contactId.toLatin1();
}

QString V5HistoryRecordContactId(const QByteArray& record) {
  const QList<QByteArray> f = record.trimmed().split(' ');
  // Sixteen F's mark an empty slot, which is the text +fer answers for an unheld record. Such
  // records, and lines with fewer than four fields, give an empty id and are neither counted nor
  // reported.
  if (f.size() < 4 || f[3].toUpper() == QByteArray(16, 'F')) return {};
  return QString::fromLatin1(f[3]);
}

QByteArray V5PackMessage(int sequence, const QList<TV5PackedEvent>& events) {
  QList<QByteArray> rows;
  for (const TV5PackedEvent& e : events) {
    QByteArray row;
    const QDate d = e.time.date();
    const QTime t = e.time.time();
    // Each row is 14 bytes: hour, minute, second, day, month and two-digit year, then the contact
    // id decoded from hex, cut or padded with zero bytes.
    row.append(char(t.hour())).append(char(t.minute())).append(char(t.second()));
    row.append(char(d.day())).append(char(d.month())).append(char(d.year() % 100));
    row.append(QByteArray::fromHex(e.contactId.toLatin1()));
    rows.append(row.leftJustified(14, '\0', true));
  }
  return V5PackRows(sequence, rows);
}

// Every row must have at least 14 bytes. Columns are packed one after another as (run length,
// value) pairs, with runs capped at 255: if three rows share hour 9, column 0 becomes the pair 3,
// 9. The header holds the sequence as two bytes, high byte first, then the row count. The message
// ends with the additive sum and the XOR of the body.
QByteArray V5PackRows(int sequence, const QList<QByteArray>& rows) {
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
  m.append(char((sequence >> 8) & 0xFF)).append(char(sequence & 0xFF)).append(char(rows.size()));
  m.append(body).append(char(sum)).append(char(x));
  return m;
}

QByteArray V5PackedLine(const QByteArray& packed) { return "PACK:" + packed + "\rOK\r"; }

QByteArray V5SingleLine(int sequence, const QDateTime& time, const QString& contactId,
                        bool breakChecksum) {
  // The id is the sequence in eight decimal digits: sequence 42 gives "00000042" and the prefix
  // "Ev002A: ".
  const QByteArray id = QByteArray::number(sequence).rightJustified(8, '0');
  QByteArray payload = time.toString("HH:mm:ss dd/MM/yy").toLatin1() + " " + contactId.toLatin1() +
                       " " + id;
  QByteArray sum = xorText(payload);
  // Swaps in a checksum that always differs from the real one.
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
      // An acknowledgement updates m_unacked before it is stored as an answer, so a waiter sees
      // both changes together.
      if (token.startsWith("+ACK") || token.startsWith("+NACK")) acknowledged(token);
      m_answers.append(token + "\r");
    } else if (token.startsWith('+')) {
      // Tokens that start with neither an answer nor "+" are ignored.
      out += handleCommand(token);
    }
  }
  return out;
}

QByteArray TVistrel5Terminal::handleCommand(const QByteArray& cmd) {
  m_commands.append(QString::fromLatin1(cmd));
  // A stem in unanswered silences matching commands. A stem of one or two characters must equal
  // the whole command, while a longer one works as a prefix: "+v" silences only "+v", but "+fer"
  // silences "+fer0001".
  for (const QByteArray& stem : m_spec.unanswered)
    if (cmd.startsWith(stem) && (cmd.size() == stem.size() || stem.size() > 2)) return {};
  if (cmd == "+o") return reply("\r" + m_spec.objectCode);
  if (cmd == "+ps") return reply("\r" + m_spec.password);
  if (cmd == "+v") return reply("\r" + m_spec.version);
  // Both pointers are given in hex: read pointer 0 and main pointer 3 answer "S0000 C0003".
  if (cmd == "+FP") return reply("\rS" + hex4(m_spec.readPointer) + " C" + hex4(m_spec.mainPointer));
  if (cmd.startsWith("+fer")) {
    bool ok = false;
    const int n = cmd.mid(4).toInt(&ok, 16);
    // An index with no held record is answered with the empty-record text.
    return reply("\r" + m_spec.records.value(n, "00:00:00 00/00/00 00 FFFFFFFFFFFFFFFF"));
  }
  if (cmd.startsWith("+SC")) {
    bool ok = false;
    const int pointer = cmd.mid(3).toInt(&ok, 16);
    // An unparsable pointer is still answered SC, but nothing moves.
    if (ok) historyMarkedSent(pointer);
    return reply("\rSC");
  }
  if (cmd == "+point") return reply("\r" + hex4(m_spec.pointReply));
  if (cmd.startsWith("+ipoint")) {
    bool ok = false;
    // Unlike +SC, this sets the read pointer without reporting any record as acknowledged; an
    // unparsable value sets it to 0.
    m_spec.readPointer = cmd.mid(7).toInt(&ok, 16);
    return reply("\rIP");
  }
  if (cmd == "+gt") {
    m_gprs = true;
    // A new GPRS session: whatever was sent on the old connection goes again.
    for (Message& m : m_unacked) m.sentAtMs = -1;
    return reply("\rGT");
  }
  if (cmd == "+clpart") return reply("\r11");
  if (cmd == "+R") return reply("\r" + m_spec.partitionStates);
  if (cmd.startsWith("+R") && cmd.contains('=')) {
    if (!m_spec.answerPartitionCommands) return {};
    return reply("\r" + cmd.mid(cmd.indexOf('=') + 1));
  }
  // The transparent command is echoed with "ACK0009L" in place of its prefix and without OK.
  if (cmd.startsWith("+trn%0009L")) return "ACK0009L" + cmd.mid(10) + "\r";
  return reply("\rERR");
}

TVistrel5Terminal::Message& TVistrel5Terminal::remember(Message m, bool sentNow) {
  // sentAtMs -1 means not sent on this connection, and nextMessage sends such a message at once.
  m.sentAtMs = sentNow ? monoMs() : -1;
  m_unacked.push_back(std::move(m));
  return m_unacked.back();
}

QByteArray TVistrel5Terminal::singleMessage(const QDateTime& time, const QString& contactId) {
  Message m;
  m.line = V5SingleLine(nextSequence(), time, contactId);
  // The answer repeats the eight-character id and the checksum at the end of the line.
  m.ackKey = "+ACK" + m.line.mid(m.line.size() - 11, 10);
  m.events = {{time, contactId}};
  m.via = QStringLiteral("single");
  return remember(std::move(m), true).line;
}

QByteArray TVistrel5Terminal::packedMessage(const QList<TV5PackedEvent>& events) {
  Message m;
  const int sequence = nextSequence();
  m.line = V5PackedLine(V5PackMessage(sequence, events));
  // An answer to a packed message carries the sequence in four hex digits.
  m.ackKey = "+ACK" + hex4(sequence);
  m.events = events;
  m.via = QStringLiteral("packed");
  return remember(std::move(m), true).line;
}

void TVistrel5Terminal::queueSingle(const QDateTime& time, const QString& contactId) {
  // With offlineToHistory, an event made while disconnected becomes a history record instead of a
  // message.
  if (!m_connected && m_spec.offlineToHistory) {
    appendHistory(time, contactId);
    return;
  }
  // Built through singleMessage to get a sequence and an ack key, then marked unsent and queued,
  // so only nextMessage sends it.
  singleMessage(time, contactId);
  m_unacked.back().sentAtMs = -1;
  m_unacked.back().queued = true;
}

void TVistrel5Terminal::queuePacked(const QList<TV5PackedEvent>& events) {
  if (!m_connected && m_spec.offlineToHistory) {
    for (const TV5PackedEvent& e : events) appendHistory(e.time, e.contactId);
    return;
  }
  packedMessage(events);
  m_unacked.back().sentAtMs = -1;
  m_unacked.back().queued = true;
}

QByteArray TVistrel5Terminal::nextMessage(int resendMs) {
  if (!m_gprs) return {};
  // Messages made with singleMessage()/packedMessage() were sent by the caller, who repeats them
  // or not; only queued ones are this terminal's to send.
  for (Message& m : m_unacked) {
    if (!m.queued) continue;
    const qint64 now = monoMs();
    // Only the first queued message is ever looked at. While it waits within resendMs nothing is
    // sent, so queued messages leave one at a time and in order. With resendMs 10000 and the last
    // send 4000 ms ago the result is empty; after 10000 ms the same line goes again.
    if (m.sentAtMs >= 0 && now - m.sentAtMs < resendMs) return {};
    m.sentAtMs = now;
    return m.line;
  }
  return {};
}

int TVistrel5Terminal::unacknowledgedEvents() const {
  int n = 0;
  for (const Message& m : m_unacked) n += static_cast<int>(m.events.size());
  // Counts the history records from the read pointer up to the main pointer, wrapping at 0x10000
  // and skipping empty slots.
  for (int r = m_spec.readPointer; r != m_spec.mainPointer; r = (r + 1) & 0xFFFF)
    n += V5HistoryRecordContactId(m_spec.records.value(r)).isEmpty() ? 0 : 1;
  return n;
}

void TVistrel5Terminal::appendHistory(const QDateTime& time, const QString& contactId) {
  // Any record already at this index is overwritten.
  m_spec.records.insert(m_spec.mainPointer, V5HistoryRecord(time, contactId));
  m_spec.mainPointer = (m_spec.mainPointer + 1) & 0xFFFF;
}

void TVistrel5Terminal::connectionOpened() {
  m_connected = true;
  m_buffer.clear();
  m_gprs = false;
  m_ready = false;
}

void TVistrel5Terminal::connectionLost() {
  m_connected = false;
  m_buffer.clear();
  m_gprs = false;
  m_ready = false;
  m_answers.clear();
  // Messages the caller sent are left out of kept, so they are neither counted as waiting nor
  // matched by a later answer.
  std::deque<Message> kept;
  for (Message& m : m_unacked) {
    if (!m.queued) continue;  // the caller's to send again
    // With offlineToHistory, the events move into history and are acknowledged later through +SC.
    // Otherwise they stay queued and are marked unsent.
    if (m_spec.offlineToHistory) {
      for (const TV5PackedEvent& e : m.events) appendHistory(e.time, e.contactId);
      continue;
    }
    m.sentAtMs = -1;
    kept.push_back(std::move(m));
  }
  m_unacked.swap(kept);
}

void TVistrel5Terminal::acknowledged(const QByteArray& answer) {
  if (answer.startsWith("+NACK")) {
    // Refused: the message in flight goes again at once.
    for (Message& m : m_unacked)
      if (m.queued) {
        m.sentAtMs = -1;
        break;
      }
    return;
  }
  // The answer must equal an ackKey exactly. The first match is removed and each of its events is
  // reported once, so a second identical answer finds nothing.
  for (auto it = m_unacked.begin(); it != m_unacked.end(); ++it) {
    if (it->ackKey != answer) continue;
    const Message m = std::move(*it);
    m_unacked.erase(it);
    for (const TV5PackedEvent& e : m.events) report(e.contactId, m.via);
    return;
  }
  // An answer to nothing we hold (a repeat answered twice): not an acknowledgement of anything.
}

void TVistrel5Terminal::historyMarkedSent(int newReadPointer) {
  const int old = m_spec.readPointer;
  // Distances are taken modulo 0x10000. From old 0xFFFE to new 0x0001 is a move of 3, and with
  // main pointer 0x0002 four records are waiting, so up to three are reported. A move backward,
  // such as 5 to 3 (0xFFFE), reports nothing but still sets the pointer.
  const int moved = (newReadPointer - old) & 0xFFFF;
  const int waiting = (m_spec.mainPointer - old) & 0xFFFF;
  // Only a move forward within the records waiting acknowledges them.
  if (moved <= waiting)
    for (int r = old; r != newReadPointer; r = (r + 1) & 0xFFFF) {
      const QString cid = V5HistoryRecordContactId(m_spec.records.value(r));
      if (!cid.isEmpty()) report(cid, QStringLiteral("history"));
    }
  m_spec.readPointer = newReadPointer;
}

void TVistrel5Terminal::report(const QString& contactId, const QString& via) {
  // Every report is counted, whether or not a sink is set.
  ++m_acknowledged;
  if (m_sink) m_sink({contactId, m_spec.objectCode, via});
}
