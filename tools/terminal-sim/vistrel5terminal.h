#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>

#include "tools/terminal-sim/ackjournal.h"

// What a simulated Vistrel-5 terminal is and holds.
struct TV5TerminalSpec {
  QByteArray objectCode = "1234";       // reply to "+o"
  QByteArray password = "pass";         // reply to "+ps"
  QByteArray version = "VST 09.000.016"; // reply to "+v"
  int mainPointer = 0;                  // C of "+FP"
  int readPointer = 0;                  // S of "+FP"
  int pointReply = 0;                   // reply to "+point"
  QMap<int, QByteArray> records;        // "+fer" replies by record number
  QByteArray partitionStates = "0000";  // reply to "+R"
  bool answerPartitionCommands = true;  // "+R<n>=<d>" answered with <d>
  QSet<QByteArray> unanswered;          // command stems left without reply ("+o", "+ps", ...)
  // Events that arise while the terminal has no connection, and messages still unacknowledged
  // when it loses one, go into the history memory (read by the server at the next log-in)
  // instead of waiting to be sent again in GPRS mode.
  bool offlineToHistory = false;
};

// One history record as the terminal's memory returns it: time, date, a field not used, Contact ID.
QByteArray V5HistoryRecord(const QDateTime& time, const QString& contactId);
// The Contact ID text of a history record (empty when it has none, or an empty record's sixteen "F").
QString V5HistoryRecordContactId(const QByteArray& record);

// Time bytes + Contact ID of one record of a packed message.
struct TV5PackedEvent {
  QDateTime time;
  QString contactId;  // 16 hex digits
};
// The bytes of a packed message (sequence, count, run-length body, sum, XOR).
QByteArray V5PackMessage(int sequence, const QList<TV5PackedEvent>& events);
// The same from rows of 14 bytes each: every column as (run length, value) pairs, then the sum
// and XOR of the body.
QByteArray V5PackRows(int sequence, const QList<QByteArray>& rows);
// Its line on the wire: "PACK:" + bytes + CR + "OK\r".
QByteArray V5PackedLine(const QByteArray& packed);
// A single event line: "Ev" + sequence + ": " + time date cid + " " + eight-character id + checksum + CR.
QByteArray V5SingleLine(int sequence, const QDateTime& time, const QString& contactId,
                        bool breakChecksum = false);

// The terminal's side of the dialogue as a state machine fed with the server's bytes, so that the
// same code serves a test (one thread per terminal) and the benchmark (thousands on one thread).
class TVistrel5Terminal {
 public:
  explicit TVistrel5Terminal(TV5TerminalSpec spec);

  // Bytes from the server; returns what the terminal sends back at once.
  QByteArray feed(const QByteArray& in);

  bool inGprsMode() const { return m_gprs; }
  bool sawReady() const { return m_ready; }
  // Every command the server sent, in order ("+o", "+fer0003", ...).
  const QStringList& commands() const { return m_commands; }
  // Answers to messages ("+ACK...\r", "+NACK\r", "+AS=...\r", "B\r"), oldest first.
  QList<QByteArray> takeAnswers();
  int answerCount() const { return m_answers.size(); }
  TV5TerminalSpec& spec() { return m_spec; }
  int readPointer() const { return m_spec.readPointer; }

  // Messages the terminal keeps until the server acknowledges them. A message made here is
  // remembered with the "+ACK" that answers it; when that answer comes its events are reported
  // to the acknowledgement sink. The sequence numbers are the terminal's own.
  // Made and sent at once by the caller:
  QByteArray singleMessage(const QDateTime& time, const QString& contactId);
  QByteArray packedMessage(const QList<TV5PackedEvent>& events);
  // Queued, for callers that send with nextMessage():
  void queueSingle(const QDateTime& time, const QString& contactId);
  void queuePacked(const QList<TV5PackedEvent>& events);
  // What to send now in GPRS mode: the oldest unacknowledged message when nothing is waiting for
  // its answer, or that message again once resendMs passed without one (as terminals repeat
  // a message); empty otherwise.
  QByteArray nextMessage(int resendMs);
  // Events not yet acknowledged: in messages, and in history records beyond the read pointer.
  // A lost connection forgets the messages the caller sent itself.
  int unacknowledgedEvents() const;
  int unacknowledgedMessages() const { return static_cast<int>(m_unacked.size()); }
  qint64 acknowledgedEvents() const { return m_acknowledged; }
  void setAckSink(TAckSink sink) { m_sink = std::move(sink); }

  // A new record at the top of the history memory (the main pointer moves on).
  void appendHistory(const QDateTime& time, const QString& contactId);
  // The connection is up (events go out as messages) or gone (the dialogue starts anew on the
  // next one; unacknowledged messages are sent again, or go into history, see the spec).
  void connectionOpened();
  void connectionLost();
  bool connected() const { return m_connected; }

 private:
  struct Message {
    QByteArray ackKey;  // the answer without its CR
    QByteArray line;
    QList<TV5PackedEvent> events;
    QString via;
    qint64 sentAtMs = -1;  // monotonic; -1: not sent on this connection yet
    bool queued = false;   // sent (and repeated) by nextMessage()
  };
  QByteArray handleCommand(const QByteArray& cmd);
  Message& remember(Message m, bool sentNow);
  void acknowledged(const QByteArray& answer);
  void historyMarkedSent(int newReadPointer);
  void report(const QString& contactId, const QString& via);
  int nextSequence() { return m_sequence = (m_sequence + 1) & 0xFFFF; }

  TV5TerminalSpec m_spec;
  QByteArray m_buffer;
  bool m_gprs = false;
  bool m_ready = false;
  bool m_connected = false;
  QStringList m_commands;
  QList<QByteArray> m_answers;
  std::deque<Message> m_unacked;
  int m_sequence = 0;
  qint64 m_acknowledged = 0;
  TAckSink m_sink;
};
