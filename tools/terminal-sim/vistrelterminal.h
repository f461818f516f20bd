#pragma once
#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include "tools/terminal-sim/ackjournal.h"

// What a simulated first-generation Vistrel terminal is and holds.
struct TVistrelTerminalSpec {
  QByteArray objectCode = "1234";            // 4 characters
  QByteArray password = "password";          // 8 characters
  QByteArray version = "VISTREL v1.023";     // 14 characters; a number above 23 turns echo on
  int mainPointer = 0;                       // P: the record after the newest
  int readPointer = 0;                       // R: the last record taken
  QMap<int, QString> contactIds;             // records by number (others are empty)
  QSet<QByteArray> unanswered;               // command stems left without reply
};

// A 37-character record: 19 unused characters, the Contact ID text, two more.
QByteArray VistrelRecord(const QString& contactId);

// The terminal's side as a state machine fed with the server's bytes.
class TVistrelTerminal {
 public:
  explicit TVistrelTerminal(TVistrelTerminalSpec spec);
  QByteArray feed(const QByteArray& in);
  // The unsolicited announcement of a new top of memory.
  QByteArray announceTop(int mainPointer);
  bool echo() const;
  bool sawReady() const { return m_ready; }
  const QStringList& commands() const { return m_commands; }
  TVistrelTerminalSpec& spec() { return m_spec; }
  // Records the server took: each "+i" that moves the read pointer forward over waiting records
  // acknowledges them (reported to the sink with via "history").
  void setAckSink(TAckSink sink) { m_sink = std::move(sink); }
  qint64 acknowledgedEvents() const { return m_acknowledged; }

 private:
  void readPointerSet(int pointer);

  QByteArray handle(const QByteArray& cmd);
  QByteArray pointerReply(char letter, int value) const;

  TVistrelTerminalSpec m_spec;
  QByteArray m_buffer;
  bool m_ready = false;
  QStringList m_commands;
  qint64 m_acknowledged = 0;
  TAckSink m_sink;
};
