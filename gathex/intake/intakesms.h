#pragma once
#include <QDateTime>
#include <QString>
#include <QVariantMap>

class TDBConnection;
class TLogger;

// One stored event and the object's three SMS phones with their message groups.
struct TSmsEvent {
  qint64 eventId = 0;
  int objectId = 0;
  int messageId = 0;
  int zone = 0;
  QString messageText;
  int messageGroup = 0;
  struct Phone {
    QString number;  // trimmed
    int group = 0;   // 7 = every group
  } phones[3];
};

// "0042 # text # 15 ": object id as four digits, message text, zone number.
QString SmsText(int objectId, const QString& messageText, int zone);

// The select that yields the SMS rows of an event whose id is the SQL expression eventIdExpr
// (its sdate is the alarm time); empty when no phone takes the message. Adds its parameters.
QString SmsRowsSelect(const TSmsEvent& event, const QString& eventIdExpr, QVariantMap* params);

// The same rows as a VALUES list with the event's time given as the SQL expression timeExpr.
QString SmsRowsValues(const TSmsEvent& event, const QString& timeExpr, QVariantMap* params);

// Queues the SMS rows of an event already in sgn (one statement, so the rows stand together):
// a phone gets a row when it is filled and its group is the message's group or 7.
bool QueueSmsOfEvent(TDBConnection& conn, const TSmsEvent& event);

// SMS notifications of a stored event, read from sgn, obj and mes by the event id.
bool MyWriteSMSToDataBase(TDBConnection& conn, TLogger& log, qint64 eventId);

// The oldest SMS waiting to be sent; its attempt counter is raised. False when none waits or
// on error.
struct TSmsToSend {
  int id = 0;
  QString text;
  QString phone;
  int sendCount = 0;
  int objectId = 0;
  int zone = 0;
  QDateTime alarmTime;
};
bool MyGetSMSToSend(TDBConnection& conn, TLogger& log, TSmsToSend* out);
// Marks an SMS as sent (two attempts).
bool MyUpdateSMS(TDBConnection& conn, TLogger& log, int smsId);
