#pragma once
#include <QString>
#include <QStringList>
#include <QVector>

#include "shared/report/reportpage.h"
#include "shared/result/result.h"

// The laid-out report as a table, for the exports that have no pages (XLSX, CSV, HTML, text):
// each band instance is a row, each distinct left edge of a text a column. Page headers and
// footers are left out and the column header is kept once.
struct TReportGrid {
  QVector<QStringList> rows;  // each row as wide as the grid
  QVector<bool> bold;         // rows printed in bold (headers)
  int columns = 0;
};
TReportGrid ReportGrid(const QVector<TReportPage>& pages);

TResult ExportReportXlsx(const TReportGrid& grid, const QString& path, const QString& sheet);
TResult ExportReportCsv(const TReportGrid& grid, const QString& path);
TResult ExportReportHtml(const TReportGrid& grid, const QString& path, const QString& title);
TResult ExportReportText(const TReportGrid& grid, const QString& path);

// Export by the file's extension: pdf, xlsx, csv, html (htm), txt.
TResult ExportReport(const QVector<TReportPage>& pages, const QString& path, const QString& title);
