#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "gathex/dc09/dc09events.h"
#include "gathex/dc09/dc09frame.h"
#include "gathex/dc09/dc09reading.h"

class TDBConnection;
class TDBManager;
class TLogger;

// The database side of the DC-09 receiver: the accounts table and the writes of one message.

// An account row (dc09_accounts).
struct TDc09Account {
  qint64 id = 0;
  int objectId = -1;
  TDc09AccountCrypto crypto;
  QString keyProblem;          // the row's key text is not a key (never the key itself)
  int supervisionSec = 0;
  bool supervisionAlarm = false;
  int lastSequence = -1;
  QByteArray lastDigest;
  QDateTime lastStored;
};

// The row of the frame's account, receiver and line numbers, locked until the transaction ends.
// False on a database error; *out stays empty when there is no such account.
bool LockDc09Account(TDBConnection& conn, const TDc09Header& header, std::optional<TDc09Account>* out);

// Runs `work` in a transaction on a pooled connection of the manager, entered for the whole
// transaction. `work` returns false on a database failure and sets *commit when its writes are
// to be committed. False when no connection could be had, `work` failed or the commit failed:
// then nothing of it is stored.
bool RunDc09Transaction(TDBManager& manager, TLogger& log,
                        const std::function<bool(TDBConnection& conn, bool* commit)>& work);

// Where a message came from, for the event rows.
struct TDc09Source {
  QString comment;  // "DC-09 TCP3061"
  QString phone;    // the peer's address
};

// Stores the items of a message for the account's object inside the open transaction: Contact ID
// events through the intake, SIA codes through the `sia` table, and what does not decode (or an
// unknown SIA code) as message 999513 with the message's clear text as the note.
bool StoreDc09Items(TDBConnection& conn, TLogger& log, int objectId, const QList<TDc09Item>& items,
                    const TDc09Reading& reading, const QDateTime& eventTime, const TDc09Source& source);

// The Contact ID event of the supervision ("loss of polling"), new (qualifier 1) or restored (3).
bool StoreDc09Supervision(TDBConnection& conn, TLogger& log, int objectId, bool restored,
                          const QDateTime& now, const QString& comment);

// The object ids a Contact ID text can name (1..75535 without the server's 9999).
bool Dc09ObjectUsable(int objectId);
