#pragma once
#include <QString>

#include "shared/report/reportengine.h"

class QWidget;

// Runs a report with a progress window ("Прервать" cancels); the event loop keeps turning
// between rows, so the window stays responsive while the database work stays on this thread.
TResult RunReportWithProgress(QWidget* parent, const TReportTemplate& tmpl, TReportDataAccess& data,
                              TReportRunOptions options, TReportPageSink& sink);
