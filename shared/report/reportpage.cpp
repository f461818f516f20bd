/*
 * Collects the printed texts of a page's Text items in item order.
 */
#include "shared/report/reportpage.h"

QStringList TReportPage::texts() const {
  QStringList out;
  for (const auto& item : items)
    if (item.kind == TReportItem::Kind::Text) out << item.text;
  return out;
}
