/*
 * Exports laid-out pages to files. PDF is handed to ExportReportPdf with the pages themselves;
 * every other format first flattens the pages into a TReportGrid with ReportGrid and then writes
 * it as XLSX through libxlsxwriter, or as CSV, HTML or padded text. Text files go through
 * QSaveFile, so the output is committed only once it has been written completely. Each failure is
 * returned as TResult::Fail named by the format.
 */
#include "shared/report/reportgrid.h"

#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <cmath>
#include <xlsxwriter.h>

#include "shared/report/reportpdf.h"

namespace {

// Fails when opening, a short write or the commit fails, reporting QSaveFile's error text.
TResult writeFile(const QString& path, const QByteArray& bytes, const char* kind) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
    return TResult::Fail(QLatin1String(kind), QStringLiteral("cannot write %1: %2").arg(path, f.errorString()));
  return {};
}

// Quotes a field only when it holds ';', a double quote, CR or LF, and doubles any inner quotes:
// a"b becomes "a""b".
QString csvField(const QString& s) {
  if (!s.contains(u';') && !s.contains(u'"') && !s.contains(u'\n') && !s.contains(u'\r')) return s;
  QString q = s;
  q.replace(u'"', QStringLiteral("\"\""));
  return u'"' + q + u'"';
}

bool plainNumber(const QString& s, double* out) {
  if (s.isEmpty() || s.size() > 15 || (s.size() > 1 && s.startsWith(u'0') && s[1] != u'.') || s.startsWith(u'+'))
    return false;
  bool ok = false;
  *out = s.toDouble(&ok);
  return ok && std::isfinite(*out);
}

}  // namespace

// Makes two passes over the same items. The first collects distinct left edges rounded to 0.1 mm:
// 10.0, 45.26 and 80 mm become keys 100, 453 and 800, and the ordered map numbers them as columns
// 0, 1 and 2. The second pass fills the rows. The filter keeps only the first column header
// instance, so headers repeated on later pages are dropped.
TReportGrid ReportGrid(const QVector<TReportPage>& pages) {
  // Left edges in tenths of a millimetre, each a column.
  QMap<int, int> lefts;
  bool headerSeen = false;
  int headerRow = -1;
  auto wanted = [&](const TReportItem& it) {
    if (it.kind != TReportItem::Kind::Text) return false;
    if (it.band == u"pageHeader" || it.band == u"pageFooter") return false;
    if (it.band == u"columnHeader") {
      if (!headerSeen) {
        headerSeen = true;
        headerRow = it.row;
      }
      return it.row == headerRow;
    }
    return true;
  };
  for (const auto& p : pages)
    for (const auto& it : p.items)
      if (wanted(it)) lefts.insert(qRound(it.rect.left() * 10), 0);
  int c = 0;
  for (auto it = lefts.begin(); it != lefts.end(); ++it) it.value() = c++;
  TReportGrid g;
  g.columns = c;
  // The header state is reset so the second pass makes the same choices as the first.
  headerSeen = false;
  headerRow = -1;
  int lastRow = -1;
  for (const auto& p : pages)
    for (const auto& it : p.items) {
      if (!wanted(it)) continue;
      // A new row starts whenever a kept item's row differs from the previous one. Any band other
      // than "data" is bold.
      if (it.row != lastRow) {
        g.rows << QStringList(QVector<QString>(c));
        g.bold << (it.band != u"data");
        lastRow = it.row;
      }
      QString& cell = g.rows.last()[lefts.value(qRound(it.rect.left() * 10))];
      // Texts landing in the same column of one row are joined with a space.
      cell = cell.isEmpty() ? it.text : cell + u' ' + it.text;
    }
  return g;
}

TResult ExportReportXlsx(const TReportGrid& grid, const QString& path, const QString& sheet) {
  const QByteArray file = QFile::encodeName(path);
  lxw_workbook* wb = workbook_new(file.constData());
  if (!wb) return TResult::Fail(QStringLiteral("XLSX"), QStringLiteral("cannot write %1").arg(path));
  QString name = sheet.left(31);
  for (QChar ch : {u'[', u']', u':', u'*', u'?', u'/', u'\\'}) name.replace(ch, u'_');
  lxw_worksheet* ws = workbook_add_worksheet(wb, name.isEmpty() ? nullptr : name.toUtf8().constData());
  lxw_format* bold = workbook_add_format(wb);
  format_set_bold(bold);
  QVector<int> widths(grid.columns, 8);
  for (int r = 0; r < grid.rows.size(); ++r)
    for (int c = 0; c < grid.columns; ++c) {
      const QString& s = grid.rows[r][c];
      if (s.isEmpty()) continue;
      // Column width starts at 8, grows to the text length plus 2 and is capped at 60. Empty cells
      // are not written.
      widths[c] = qMin(60, qMax(widths[c], int(s.size()) + 2));
      lxw_format* f = grid.bold[r] ? bold : nullptr;
      double d;
      if (plainNumber(s, &d)) worksheet_write_number(ws, lxw_row_t(r), lxw_col_t(c), d, f);
      else worksheet_write_string(ws, lxw_row_t(r), lxw_col_t(c), s.toUtf8().constData(), f);
    }
  for (int c = 0; c < grid.columns; ++c) worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths[c], nullptr);
  // The file is written here, so write errors surface only at this point.
  const lxw_error e = workbook_close(wb);
  if (e != LXW_NO_ERROR)
    return TResult::Fail(QStringLiteral("XLSX"), QStringLiteral("cannot write %1: %2").arg(path, QString::fromUtf8(lxw_strerror(e))));
  return {};
}

TResult ExportReportCsv(const TReportGrid& grid, const QString& path) {
  QString out;
  for (const auto& row : grid.rows) {
    QStringList fields;
    for (const QString& s : row) fields << csvField(s);
    out += fields.join(u';') + QStringLiteral("\r\n");
  }
  // A byte order mark lets spreadsheet programs read the file as UTF-8.
  return writeFile(path, QByteArray("\xEF\xBB\xBF") + out.toUtf8(), "CSV");
}

TResult ExportReportHtml(const TReportGrid& grid, const QString& path, const QString& title) {
  QString out = QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%1</title>\n"
                               "<style>table{border-collapse:collapse;font-family:sans-serif;font-size:10pt}"
                               "td{border:1px solid #999;padding:2px 6px}</style></head><body>\n<table>\n")
                    .arg(title.toHtmlEscaped());
  for (int r = 0; r < grid.rows.size(); ++r) {
    out += QStringLiteral("<tr>");
    for (const QString& s : grid.rows[r])
      out += (grid.bold[r] ? QStringLiteral("<td><b>%1</b></td>") : QStringLiteral("<td>%1</td>")).arg(s.toHtmlEscaped());
    out += QStringLiteral("</tr>\n");
  }
  out += QStringLiteral("</table>\n</body></html>\n");
  return writeFile(path, out.toUtf8(), "HTML");
}

// Each column is padded to its longest cell and followed by two spaces, and columns empty in every
// row are dropped. With widths 3 and 5, the cells "ab" and "x" give "ab   x" once trailing spaces
// are stripped.
TResult ExportReportText(const TReportGrid& grid, const QString& path) {
  QVector<int> widths(grid.columns, 0);
  for (const auto& row : grid.rows)
    for (int c = 0; c < grid.columns; ++c) widths[c] = qMax(widths[c], int(row[c].size()));
  QString out;
  for (const auto& row : grid.rows) {
    QString line;
    for (int c = 0; c < grid.columns; ++c) {
      if (widths[c] == 0) continue;
      line += row[c].leftJustified(widths[c]) + QStringLiteral("  ");
    }
    // Blank lines become empty and other lines lose their trailing whitespace.
    out += line.trimmed().isEmpty() ? QString() : QString(line).remove(QRegularExpression(QStringLiteral("\\s+$")));
    out += u'\n';
  }
  return writeFile(path, out.toUtf8(), "TXT");
}

// The extension is lowercased, so "OUT.CSV" works. The grid is built only for formats that are not
// PDF.
TResult ExportReport(const QVector<TReportPage>& pages, const QString& path, const QString& title) {
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext == u"pdf") return ExportReportPdf(pages, path, title);
  const TReportGrid grid = ReportGrid(pages);
  if (ext == u"xlsx") return ExportReportXlsx(grid, path, title);
  if (ext == u"csv") return ExportReportCsv(grid, path);
  if (ext == u"html" || ext == u"htm") return ExportReportHtml(grid, path, title);
  if (ext == u"txt") return ExportReportText(grid, path);
  return TResult::Fail(title, QStringLiteral("unknown export format \"%1\"").arg(ext));
}
