#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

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
};

// One history record as the terminal's memory returns it: time, date, a field not used, Contact ID.
QByteArray V5HistoryRecord(const QDateTime& time, const QString& contactId);

// Time bytes + Contact ID of one record of a packed message.
struct TV5PackedEvent {
  QDateTime time;
  QString contactId;  // 16 hex digits
};
// The bytes of a packed message (sequence, count, run-length body, sum, XOR).
QByteArray V5PackMessage(int sequence, const QList<TV5PackedEvent>& events);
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

 private:
  QByteArray handleCommand(const QByteArray& cmd);

  TV5TerminalSpec m_spec;
  QByteArray m_buffer;
  bool m_gprs = false;
  bool m_ready = false;
  QStringList m_commands;
  QList<QByteArray> m_answers;
};
