#pragma once
#include <QList>
#include <QString>
#include <QStringList>

#include "shared/result/result.h"

class TDefTableModel;

// A grid as a spreadsheet: titles in bold in row 1, values as text from row 2, column widths
// of grid width / 5, each column's alignment, thick outer and thin inner borders, Arial 9.
struct TSheetColumn {
  QString title;
  int widthPx = 64;
  int align = 0;  // 0 left, 1 centre, 2 right
};

TResult WriteXlsx(const QString& path, const QList<TSheetColumn>& columns, const QList<QStringList>& rows);
// The model's visible columns and rows.
TResult ExportModelXlsx(const TDefTableModel& model, const QList<int>& gridWidths, const QString& path);
// Spreadsheet column name of a 0-based index: A..Z, AA..AZ, ...
QString SheetColumnName(int index);
