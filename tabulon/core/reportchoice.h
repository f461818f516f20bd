#pragma once
#include <QString>
#include <QVariantMap>

#include "shared/report/reporttemplate.h"
#include "tabulon/core/period.h"

// What the user chose on a report's settings panel.
struct TReportChoice {
  TPeriod period;
  int objectId = -1;    // typed number, else the checked object, else -1
  QString objectName;   // empty when the number was typed
  QString objectFilter; // the filter pattern (with its "%")
};

// Bits of the variables a template declares: 1 StDate, 2 FDate, 4 ObjID, 8 ObjName, 16 ObjFilter.
int DeclaredReportVariables(const TReportTemplate& t);
// Values for the variables the template declares (only those: a template without FDate simply
// does not get one).
QVariantMap ReportChoiceVariables(const TReportTemplate& t, const TReportChoice& choice);
