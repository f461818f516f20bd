/*
 * Widens grid columns to fit their titles and, on request, their date and number values.
 * IsDateOrNumberColumn classifies a column from at most its first 200 rows. FitColumns uses that
 * result to choose which columns are measured value by value, and it only ever raises a width.
 */
#include "xqm6/widgets/columnfit.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QRegularExpression>
#include <QStyle>
#include <QTableView>

#include "xqm6/core/deftablemodel.h"
#include "xqm6/widgets/celldelegate.h"

namespace {
constexpr int kRowsMeasured = 200;

bool dateOrNumber(const QString& text) {
  // The whole text must match one of three forms: a signed integer or decimal with a dot or comma,
  // a dd.dd.dddd date with an optional hh:mm or hh:mm:ss, or a bare time. For example, "-3,5" and
  // "12:30:15" match, while "1e5" and "3 kg" do not.
  static const QRegularExpression kValue(QStringLiteral(
      "^(-?\\d+([.,]\\d+)?|\\d\\d\\.\\d\\d\\.\\d{4}( \\d\\d:\\d\\d(:\\d\\d)?)?|\\d\\d:\\d\\d(:\\d\\d)?)$"));
  return kValue.match(text).hasMatch();
}
}  // namespace

bool IsDateOrNumberColumn(const TDefTableModel& model, int c) {
  if (c < 0 || c >= model.columnCount()) return false;
  // Colour and icon columns are drawn, not written.
  const QString field = model.columnDef(c).field;
  if (IsColorField(field) || field.startsWith(QLatin1String("PIC_"), Qt::CaseInsensitive)) return false;
  // A column with no rows, or with only empty cells, is not counted, so its width is left to its
  // title.
  bool any = false;
  const int rows = qMin(model.rowCount(), kRowsMeasured);
  for (int r = 0; r < rows; ++r) {
    const QString text = model.index(r, c).data(Qt::DisplayRole).toString().trimmed();
    if (text.isEmpty()) continue;
    // A single non-matching value among the measured rows disqualifies the whole column.
    if (!dateOrNumber(text)) return false;
    any = true;
  }
  return any;
}

void FitColumns(QTableView* grid, const TDefTableModel& model, bool contents) {
  QHeaderView* header = grid->horizontalHeader();
  const QFontMetrics fm(grid->font());
  // Leaves room for the focus frame on both sides plus 8 pixels, so measured text fits without
  // being elided.
  const int margin = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 8;
  const int rows = qMin(model.rowCount(), kRowsMeasured);
  for (int c = 0; c < model.columnCount(); ++c) {
    if (grid->isColumnHidden(c)) continue;
    // Starting from the header's hint keeps the title uncut even when no values are measured.
    int want = header->sectionSizeHint(c);
    if (contents && IsDateOrNumberColumn(model, c)) {
      for (int r = 0; r < rows; ++r)
        want = qMax(want, fm.horizontalAdvance(model.index(r, c).data(Qt::DisplayRole).toString()) + margin);
    }
    // Only widens, so a column the operator made wider keeps its width.
    if (grid->columnWidth(c) < want) grid->setColumnWidth(c, want);
  }
}
