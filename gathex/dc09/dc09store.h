#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>

#include "gathex/dc09/dc09events.h"
#include "gathex/dc09/dc09frame.h"
#include "gathex/dc09/dc09reading.h"

class TDBConMgr;
class TDBConnection;
class TDBManager;
class TEventBatchWriter;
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

// Where the transactions of one connection thread or worker run. With the shared event writer
// (while it takes events) each transaction is a unit of the writer's shared commits, and the
// thread holds no database connection at all. Otherwise: a slot of a shared database connection,
// held for the thread's whole life (taking and giving back a slot per message would make the
// pool close and open connections all the time), entered for one transaction at a time and taken
// at the first one, so a peer that never sends a readable frame costs no slot.
class TDc09DbSlot {
 public:
  explicit TDc09DbSlot(TDBManager* manager, TEventBatchWriter* writer = nullptr)
      : m_manager(manager), m_writer(writer) {}
  ~TDc09DbSlot() { release(); }
  TDc09DbSlot(const TDc09DbSlot&) = delete;
  TDc09DbSlot& operator=(const TDc09DbSlot&) = delete;

  // Runs `work` in a transaction. `work` returns false on a database failure and sets *commit
  // when its writes are to be committed; it may run more than once (a shared commit that failed
  // is retried alone). False when no connection could be had, `work` failed or the commit failed:
  // then nothing of it is stored. Transactions with one routeKey are done in the order they came.
  bool transaction(TLogger& log, const std::function<bool(TDBConnection& conn, bool* commit)>& work,
                   int routeKey = 0);
  void release();

 private:
  TDBManager* m_manager;
  TEventBatchWriter* m_writer;
  TDBConMgr* m_mgr = nullptr;
};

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
