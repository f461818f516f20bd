#pragma once
#include <QByteArray>
#include <QString>

#include "gathex/dc09/dc09settings.h"
#include "gathex/dc09/dc09store.h"

class TLogger;

// One DC-09 message from any transport: read, checked against its account, stored, answered.
// The answer is ACK only once the message's rows (and the account's note of it) are committed;
// a database failure is answered NAK, so the panel sends the message again.
class TDc09Handler {
 public:
  explicit TDc09Handler(const TDc09Settings& settings);

  // The answer frame to send (never empty). `slot` is the caller's database slot.
  QByteArray handle(const QByteArray& frame, const TDc09Source& source, TDc09DbSlot& slot, TLogger& log);
  // The manager the callers' slots come from.
  TDBManager* manager() const;
  // A slot for a connection thread or worker: on the shared writer when one is set.
  TDc09DbSlot slot() const { return TDc09DbSlot(manager(), m_settings.writer); }

 private:
  enum class Outcome { Ack, Repeat, Nak, Duh, Failed };
  Outcome store(const TDc09Frame& frame, const TDc09Source& source, const QDateTime& now, TDc09DbSlot& slot,
                TLogger& log, TDc09Key* answerKey, QString* reason);

  TDc09Settings m_settings;
};
