#pragma once
#include <QDate>
#include <QString>

#include "shared/db/dbconnection.h"
#include "shared/result/result.h"

// A station's day in a test database: object groups, objects with contacts and SIM numbers,
// schedules, and a day of archived events with handled alarms, operator actions, SMS, test calls
// and arming changes. The reports' tests and the report benchmark fill their databases with it.
struct TStationDay {
  QDate day = QDate(2024, 3, 5);
  int objects = 30;
  int events = 2000;  // archived events over the day
};

// Fills the (schema-made) database; false with the error.
TResult FillStationDay(TDBConnection& conn, const TStationDay& day);
