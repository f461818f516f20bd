#pragma once
#include <QDateTime>
#include <QString>
#include <atomic>

class TDBConnection;
class TLogger;

// Settings of the receiving server that the intake reads (start-up copies them in).
extern std::atomic<bool> IntakeAutoCreateObjects;  // create unknown objects on their first event
extern std::atomic<int> IntakeAutoCreateDelay;     // obj.i12 of an object so created

// Contact ID event intake: every channel hands its events here on its own session.
// Resolves object, message, zone or person; stores the event in sgn (arc for unserved objects)
// with its alarm row, SMS rows and the object's last-message time, all in one transaction.
// True also when the dictionary says the event is not stored; false only on a database error
// (then nothing of the event is stored and the channel may deliver it again). The connection
// must not be inside a transaction of the caller's: the event's own transaction would end it.
bool MyAddConactIDToDataBase(TDBConnection& conn, TLogger& log, const QString& contactId,
                             const QString& rawLine, int rid, bool receiverLine,
                             const QDateTime& realDate, const QString& comment = {},
                             const QString& note = {}, const QString& phone = {});

// The same event stored inside a transaction the caller holds open (no transaction of its own,
// no compound statement), so that other writes can commit or roll back with it.
bool AddContactIdInTransaction(TDBConnection& conn, TLogger& log, const QString& contactId,
                               const QString& rawLine, int rid, bool receiverLine,
                               const QDateTime& realDate, const QString& comment = {},
                               const QString& note = {}, const QString& phone = {});

// One Contact ID event with the intake's arguments, for the batch form below.
struct TIntakeEvent {
  QString contactId;
  QString rawLine;
  int rid = 0;
  bool receiverLine = false;
  QDateTime realDate;
  QString comment;
  QString note;
  QString phone;
  TLogger* log = nullptr;  // where its lines go (empty: the log given to the call)
};

// Several events stored inside a transaction the caller holds open, by the same rules as
// AddContactIdInTransaction and in the order given (their ids rise in that order). Events whose
// rows are only the event row, its alarm row and the last-message time are written with one
// statement per table for a run of them; the others with their own statements. With
// `consecutiveIds` false (the server may interleave auto-increment values) only events without
// an alarm row share a statement. False on any database error: the caller rolls back, and no
// event of the call is stored.
bool AddContactIdsInTransaction(TDBConnection& conn, TLogger& log,
                                const QList<TIntakeEvent>& events, bool consecutiveIds);

// The intake writes as one compound statement where the server runs them (MariaDB) and as an
// ordinary transaction of prepared statements elsewhere (MySQL). True forces the second form.
extern std::atomic<bool> IntakePlainTransactions;

// Direct event write for events without a Contact ID form (server and channel conditions).
bool MyWriteEventToDataBase(TDBConnection& conn, TLogger& log, const QString& comment,
                            const QString& phone, const QString& note, int messageId,
                            int objectId);
// The same write inside a transaction the caller holds open, so that other writes can commit or
// roll back with it.
bool WriteEventInTransaction(TDBConnection& conn, TLogger& log, const QString& comment,
                             const QString& phone, const QString& note, int messageId,
                             int objectId);

// Receiver and line numbers of an event row (RECEIVERN, LINEN).
struct TReceiverLine {
  int receiver = 0;
  int line = 7;
};
TReceiverLine ReceiverLineOf(bool receiverLine, const QString& rawLine, const QString& comment,
                             TLogger& log);
