#pragma once
#include <QList>
#include <QString>

#include "xqm6/feed/feeduser.h"

class TDBConnection;

// One entry of a drop-down filled from a dictionary: the text shown and the id kept with it.
struct TPickItem {
  int id = 0;
  QString text;
  int picture = -1;
};

// The title of a card: "# id", " # " + registration number when there is one, " # " + name,
// " # " + the object's first mobile group when it has one.
bool ReadObjectTitle(TDBConnection& conn, int objectId, QString* title);

// Rows of a two- or three-column dictionary statement (id, text[, picture]) in order.
bool ReadPickList(TDBConnection& conn, const QString& sql, QList<TPickItem>* out);

// The record types of the journal and the four dictionaries of the client call procedure.
bool ReadJournalRecordTypes(TDBConnection& conn, QList<TPickItem>* out);
bool ReadCallTypes(TDBConnection& conn, QList<TPickItem>* out);
bool ReadAlarmTypes(TDBConnection& conn, QList<TPickItem>* out);
bool ReadAlarm02(TDBConnection& conn, QList<TPickItem>* out);
bool ReadAlarmResults(TDBConnection& conn, QList<TPickItem>* out);

// A client card must have its full name, first phone, street and district before a call of
// type 1 may go on to steps 2 and 3.
bool ClientCardComplete(TDBConnection& conn, int objectId, bool* complete);

// Number of pending alarms in the user's scope (the alarm window's refresh), decided by
// can_see_all_obj.
bool CountPendingAlarms(TDBConnection& conn, const TFeedUser& user, qint64* count);

// The telephone numbers s18, s19, s20 of an object (empty texts for missing ones).
bool ReadObjectPhones(TDBConnection& conn, int objectId, QStringList* phones);

extern const char* const kCardIncompleteText;
