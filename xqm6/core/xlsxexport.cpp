/*
 * Writes a grid to an .xlsx file with libxlsxwriter. ExportModelXlsx copies a TDefTableModel's
 * titles, widths, alignments and display texts into plain lists. WriteXlsx lays them out as a
 * header row and text rows, creating each cell format on first use and reusing it through a cache
 * keyed by boldness, alignment and which outer edges the cell touches. SheetColumnName converts a
 * column index to its letter name.
 */
#include "xqm6/core/xlsxexport.h"

#include <xlsxwriter.h>

#include "xqm6/core/deftablemodel.h"

QString SheetColumnName(int index) {
  QString name;
  // Letters form a base-26 numbering without a zero digit. For 0-based 27, index becomes 28,
  // giving remainder 1 ('B'), then 1 gives remainder 0 ('A'), so the result is "AB".
  ++index;
  while (index > 0) {
    const int r = (index - 1) % 26;
    name.prepend(QChar('A' + r));
    index = (index - 1) / 26;
  }
  return name;
}

TResult WriteXlsx(const QString& path, const QList<TSheetColumn>& columns, const QList<QStringList>& rows) {
  const QByteArray file = path.toUtf8();
  lxw_workbook* wb = workbook_new(file.constData());
  if (!wb) return TResult::Fail(path, QStringLiteral("Не удалось создать файл %1").arg(path));
  lxw_worksheet* ws = workbook_add_worksheet(wb, nullptr);
  // Row 0 is the header, so data rows take 1 to rows.size(), and the last of them is rows.size().
  const int lastRow = rows.size();  // 0-based index of the last row
  const int lastCol = columns.size() - 1;
  // One format per (bold, alignment, top, bottom, left, right) combination in use.
  auto makeFormat = [&](bool bold, int align, int row, int col) {
    lxw_format* f = workbook_add_format(wb);
    format_set_font_name(f, "Arial");
    format_set_font_size(f, 9);
    if (bold) format_set_bold(f);
    format_set_align(f, align == 1 ? LXW_ALIGN_CENTER : align == 2 ? LXW_ALIGN_RIGHT : LXW_ALIGN_LEFT);
    format_set_top(f, row == 0 ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN);
    format_set_bottom(f, row == lastRow ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN);
    format_set_left(f, col == 0 ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN);
    format_set_right(f, col == lastCol ? LXW_BORDER_MEDIUM : LXW_BORDER_THIN);
    return f;
  };
  QHash<QString, lxw_format*> formats;
  // The key records only whether the cell lies on each outer edge, so every interior cell with the
  // same boldness and alignment shares one format.
  auto format = [&](bool bold, int align, int row, int col) {
    const QString key = QStringLiteral("%1/%2/%3/%4/%5/%6")
                            .arg(bold).arg(align).arg(row == 0).arg(row == lastRow).arg(col == 0).arg(col == lastCol);
    auto it = formats.find(key);
    if (it != formats.end()) return it.value();
    lxw_format* f = makeFormat(bold, align, row, col);
    formats.insert(key, f);
    return f;
  };
  for (int c = 0; c < columns.size(); ++c) {
    // Width in characters is the pixel width divided by 5, never below 1: 120 px gives 24.
    worksheet_set_column(ws, c, c, qMax(1.0, columns[c].widthPx / 5.0), nullptr);
    const QByteArray t = columns[c].title.toUtf8();
    worksheet_write_string(ws, 0, c, t.constData(), format(true, columns[c].align, 0, c));
  }
  for (int r = 0; r < rows.size(); ++r) {
    for (int c = 0; c < columns.size(); ++c) {
      // A row shorter than the column list is padded with empty cells.
      const QByteArray v = (c < rows[r].size() ? rows[r][c] : QString()).toUtf8();
      worksheet_write_string(ws, r + 1, c, v.constData(), format(false, columns[c].align, r + 1, c));
    }
  }
  worksheet_activate(ws);
  // The file is written when the workbook is closed; a nonzero code becomes the failure text.
  const lxw_error rc = workbook_close(wb);
  if (rc != LXW_NO_ERROR) return TResult::Fail(path, QString::fromUtf8(lxw_strerror(rc)));
  return {};
}

TResult ExportModelXlsx(const TDefTableModel& model, const QList<int>& gridWidths, const QString& path) {
  QList<TSheetColumn> cols;
  for (int c = 0; c < model.columnCount(); ++c) {
    const TColumnDef& d = model.columnDef(c);
    TSheetColumn s;
    s.title = d.title;
    // A width measured from the grid takes precedence over the definition's width where one is
    // given.
    s.widthPx = c < gridWidths.size() ? gridWidths[c] : d.width;
    // Maps to the TSheetColumn codes: 0 left, 1 centre, 2 right.
    s.align = d.align == TColumnAlign::Left ? 0 : d.align == TColumnAlign::Center ? 1 : 2;
    cols << s;
  }
  QList<QStringList> rows;
  for (int r = 0; r < model.rowCount(); ++r) {
    QStringList row;
    for (int c = 0; c < model.columnCount(); ++c) row << model.displayText(r, c);
    rows << row;
  }
  return WriteXlsx(path, cols, rows);
}
