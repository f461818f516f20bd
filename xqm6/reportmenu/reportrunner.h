#pragma once
#include <QString>
#include <functional>
#include <optional>

#include "shared/db/dbconnection.h"
#include "shared/report/reportpage.h"
#include "xqm6/reports/consolereport.h"

class QWidget;

// What running a template shows; the defaults are the console's dialogs and windows, tests put
// their own in.
struct TConsoleReportUi {
  std::function<QString(const QString& question, const QString& proposal)> askParameter;
  std::function<std::optional<TConsolePeriod>()> askPeriod;  // nullopt: not confirmed with "Ok"
  std::function<void(const QString& text)> showError;
  std::function<void(const QVector<TReportPage>& pages, const QString& title)> showPreview;
  std::function<void(const QString& path, const TResult& error)> openDesigner;
};
TConsoleReportUi DefaultConsoleReportUi(QWidget* parent, TDBConnection* conn);

// Runs a template from a menu with the window's parameters: asks what the template declares,
// runs it, and shows the preview (or the designer when designer is set). A period not confirmed
// stops without a query. An error is shown as "Произошла ошибка: \n\r\n\r" + text and the
// designer opens on the template. True when the preview (or designer) was shown.
bool RunConsoleReport(const QString& path, const TConsoleReportParams& params, bool designer, TDBConnection& conn,
                      const TXqmUser& user, const TConsoleReportUi& ui);
