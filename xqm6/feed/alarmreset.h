#pragma once
#include <QDateTime>
#include <QString>
#include <optional>

#include "shared/result/result.h"

class TDBConnection;

// One pending alarm as the alarm window knows it.
struct TAlarmRef {
  qint64 sgnId = 0;
  int objectId = 0;
  qint64 alarmRowId = 0;   // alarms.id
  QDateTime sdate;         // of the event, to find its archive copy
  int zona = 0;
  int razdel = 0;
};

// The three steps of a client alarm (mode 1), as chosen in the window.
struct TCallSteps {
  int callType = 0, alarmType = 0, alarm02 = 1, alarmResult = 0;
  QString comment1, comment2, comment3;
  QString callTypeText, alarmTypeText, alarm02Text, resultText;
  // "%s/%s/%s/%s " with the alarm02 text when the alarm type is 10, else "%s/%s/%s ".
  QString closingText() const;
};

struct TResetRequest {
  QString login;                       // xuser
  QString comment;                     // the journal comment box; trimmed, appended to prim
  QString action;                      // the chosen journal record type ("Ложная тревога"), or empty
  std::optional<TCallSteps> steps;     // set in mode 1
  bool writeStepsToEvent = false;      // mode 1: the event is not the selected row
  // What the operator did and said, as stored with the reset: "action: comment", either alone.
  QString noteText() const;
};

// Resets one alarm in one transaction: the event row and its archive copy become handled
// (id_pr 2, note appended, operator), the alarms row goes, the zone's reset_id becomes the
// event id unless it already holds a newer one, and a closing event 999610 is stored.
// On failure everything is rolled back.
TResult ResetAlarm(TDBConnection& conn, const TAlarmRef& alarm, const TResetRequest& request);

// Resets every pending alarm of the object; an alarm that fails does not stop the others.
// Returns the number reset; errors are collected.
int ResetAllAlarmsOfObject(TDBConnection& conn, int objectId, const TResetRequest& request,
                           QStringList* errors);

extern const char* const kResetFailedText;  // "Произошла ошибка при сбросе тревоги!\r\n"
