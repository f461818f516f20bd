/*
 * Turns a template's declared variables into a bit mask, where bit i stands for kNames[i], then
 * fills only the declared ones from the user's choice.
 */
#include "tabulon/core/reportchoice.h"

namespace {
const char* const kNames[] = {"StDate", "FDate", "ObjID", "ObjName", "ObjFilter"};
}

int DeclaredReportVariables(const TReportTemplate& t) {
  int bits = 0;
  for (int i = 0; i < 5; ++i)
    if (t.declares(QLatin1String(kNames[i]))) bits |= 1 << i;
  return bits;
}

QVariantMap ReportChoiceVariables(const TReportTemplate& t, const TReportChoice& c) {
  const int bits = DeclaredReportVariables(t);
  QVariantMap v;
  if (bits & 1) v.insert(QStringLiteral("StDate"), c.period.start);
  if (bits & 2) v.insert(QStringLiteral("FDate"), c.period.finish);
  if (bits & 4) v.insert(QStringLiteral("ObjID"), c.objectId);
  if (bits & 8) v.insert(QStringLiteral("ObjName"), c.objectName);
  if (bits & 16) v.insert(QStringLiteral("ObjFilter"), c.objectFilter);
  return v;
}
