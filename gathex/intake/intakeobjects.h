#pragma once
#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>

class TDBConnection;
class TLogger;

// Object routines that every channel shares. Each takes the caller's session and log; the
// routines marked "two attempts" pause between them (see MyRetry) while the server runs.

// The server's running flag as the retrying routines see it; start-up points it at its own.
void SetIntakeRunningFlag(const std::atomic<bool>* running);
std::function<bool()> IntakeKeepWaiting();

bool MyCheckObjectExists(TDBConnection& conn, TLogger& log, int objectId);
bool IsGuardedObject(TDBConnection& conn, TLogger& log, int objectId);
// Creates an object row with the defaults of an auto-created object. With startFlag the insert
// runs in its own transaction and a failure returns false; without it a failure also returns
// false (the caller's transaction decides).
bool addObjToDB(TDBConnection& conn, TLogger& log, int objectId, bool startFlag,
                const QString& password);
bool GetIdOfPhone(TDBConnection& conn, TLogger& log, const QString& phone, int* objectId);
bool MyFindObjectBySim(TDBConnection& conn, TLogger& log, const QString& sim, int* objectId);
bool MyPhoneMatchesObject(TDBConnection& conn, TLogger& log, int objectId, const QString& phone);
bool MyLoginFromInernet(TDBConnection& conn, TLogger& log, int objectId, const QString& password);
bool MyUpdateOnlineDate(TDBConnection& conn, TLogger& log, int objectId);      // two attempts
bool MySetObjectOnline(TDBConnection& conn, TLogger& log, int objectId);
bool MySetObjectOffline(TDBConnection& conn, TLogger& log, int objectId);
bool MySetAllObjectsOffline(TDBConnection& conn, TLogger& log);
bool MySeti11(TDBConnection& conn, TLogger& log, int objectId, int value);    // two attempts
bool MyGeti11(TDBConnection& conn, TLogger& log, int objectId, int* value);
bool MyGeti12(TDBConnection& conn, TLogger& log, int objectId, int* value);
bool MyWriteVersion(TDBConnection& conn, TLogger& log, int objectId, const QString& version);
bool MyTerminalVersionAtLeast(TDBConnection& conn, TLogger& log, int objectId);
// The version test on a text: a = two characters after the first space, b = three after the
// first ".", c = the last three; true when a = 10, b = 0 and c > 27.
bool TerminalVersionTextAtLeast(const QString& version);
// Flag set: last-message time d5 := now; clear: taken out of test control (id_cnt = 2).
bool MyUpdateObjectToControl(TDBConnection& conn, TLogger& log, int objectId, bool flag);
bool MyGetLastRealDate(TDBConnection& conn, TLogger& log, int objectId, QDateTime* out);
bool MyGetLastEvent(TDBConnection& conn, TLogger& log, int objectId, int* messageId);
bool MyGetCMD(TDBConnection& conn, TLogger& log, int objectId, int* cmd, int* i1);
bool MySetiCMD(TDBConnection& conn, TLogger& log, int objectId, int cmd, int i1, int state);
bool MyAutotestFailed(TDBConnection& conn, TLogger& log, int objectId);
bool MyAddSignalLevel(TDBConnection& conn, TLogger& log, int objectId, int level);
bool MyLastSignalLevel(TDBConnection& conn, TLogger& log, int objectId, int* level);
bool MyAddAlarmRow(TDBConnection& conn, TLogger& log, int eventId, int objectId);
QString MyObjectName(TDBConnection& conn, TLogger& log, int objectId);
QString MyPersonName(TDBConnection& conn, TLogger& log, int user, int objectId);
// Ids of the objects whose RS-485 number (i9) is the group, in id order.
bool MyObjectsOfGroup(TDBConnection& conn, TLogger& log, int group, QList<int>* ids);
bool MyWriteControlEventToDataBase(TDBConnection& conn, TLogger& log, int objectId, int result,
                                   const QString& text, const QString& comment,
                                   const QString& phone);
bool GetObjectToControl(TDBConnection& conn, TLogger& log, int controlGroup, int* objectId,
                        QString* phone);
