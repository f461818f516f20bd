#pragma once
#include <QString>

class TDBConnection;
class TLogger;

// The object and dictionary look-ups of the modem stations. Every outside value (a caller or
// sender number, a code read from an SMS) is a bound parameter.

// The object whose SIM number (s17) is the caller's; -1 when none (or only the server object).
// dbOk (when given) is false when the look-up itself failed.
int GetIdOfPhone(TDBConnection& conn, TLogger& log, const QString& phone, bool* dbOk = nullptr);
// The first object (lowest id) whose s17 is the sender's number; -1 when none.
int ObjectOfSender(TDBConnection& conn, TLogger& log, const QString& phone);
// The sender is one of the object's SIM numbers (s16, s17).
bool SenderAllowed(TDBConnection& conn, TLogger& log, int objectId, const QString& phone);
// obj.obj of an object; empty when none.
QString ObjectName(TDBConnection& conn, TLogger& log, int objectId);
// The responsible person of a key of an object; empty when none.
QString ResponsiblePerson(TDBConnection& conn, TLogger& log, int key, int objectId);
// The message number of a SIA code (event code and qualifier, four characters); -1 when the
// code is not in the table.
int MessageOfSiaCode(TDBConnection& conn, TLogger& log, const QString& code);
// The message number exists in the dictionary and is a Contact ID message (1 ... 9998).
bool TestIdMes(TDBConnection& conn, TLogger& log, int messageId);
