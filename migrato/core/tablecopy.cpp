/*
 * Copies one Firebird table into MySQL as a TTablePlan describes it. CopyTable counts the source
 * rows, then reads pages through TRowReader. Each row is dropped, remapped or normalised column by
 * column and handed to the sink in batches. After the last batch it counts the MySQL rows and
 * moves the MySQL auto-increment past the Firebird generator. Progress goes to ctx.progress after
 * each page, every count goes into the summary, and ctx.stop is checked before each page and row.
 */
#include "migrato/core/tablecopy.h"

#include <QElapsedTimer>
#include <QFile>

#include "migrato/core/loadformat.h"
#include "migrato/core/metadata.h"
#include "migrato/core/names.h"
#include "migrato/core/progress.h"
#include "migrato/core/rowreader.h"
#include "migrato/core/rowsink.h"
#include "migrato/core/stopsignal.h"
#include "migrato/core/texts.h"
#include "shared/db/dbconnection.h"

void WriteExceptLog(const TMigratoSettings& settings, const QString& text) {
  QFile f(settings.exceptLogPath);
  // The log is truncated on each write, so it holds only the last failure's text. A file that
  // cannot be opened is passed over.
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(text.toUtf8());
}

bool IsEventTable(const QString& t) {
  // The comparison is case-insensitive; these are the tables the objects-only option leaves empty.
  const QString u = t.toUpper();
  return u == QLatin1String("ARC") || u == QLatin1String("SGN") || u == QLatin1String("SMSOUT");
}

void CountTarget(TDBConnection& my, const QString& table, TTableSummary* summary) {
  TIterator it = my.select(QStringLiteral("SELECT COUNT(*) FROM ") + MySqlName(table));
  // -1 when the count query gives no row.
  summary->targetRows = it.next() ? it.getInt64(0, -1) : -1;
}

// Firebird generator value 1200 sets AUTO_INCREMENT to 1201. Nothing happens for an empty name, an
// unreadable value or a value of zero or less, and a refused ALTER only adds a note.
void ContinueGenerator(TCopyContext& ctx, const QString& generator, const QString& table, TTableSummary* summary) {
  qint64 value = 0;
  if (generator.isEmpty() || !fbmeta::ReadGeneratorValue(ctx.fb, generator, &value)) return;
  if (value <= 0) return;
  if (!ctx.my.exec(QStringLiteral("ALTER TABLE ") + MySqlName(table) + QStringLiteral(" AUTO_INCREMENT = ") +
                   ctx.my.literal(value + 1)))
    summary->notes << QStringLiteral("Не удалось продолжить счётчик %1: %2").arg(generator, ctx.my.lastError());
}

namespace {

// Hands a batch on (last: and waits for every load of the table to end).
bool flush(TCopyContext& ctx, const QString& firebirdTable, TTableSummary* summary, QString* error, bool last = false) {
  qint64 written = 0;
  QString why;
  if (last ? ctx.sink.finish(&written, &why) : ctx.sink.flush(&written, &why)) {
    summary->written += written;
    return true;
  }
  WriteExceptLog(ctx.settings, why);
  if (error) *error = migrato_text::kWriteTableFailed + firebirdTable + QLatin1Char('\n') + why;
  return false;
}

}  // namespace

TCopyOutcome CopyTable(TCopyContext& ctx, const TTablePlan& plan, TTableSummary* summary, QString* error) {
  const QString& table = plan.source.name;
  summary->table = plan.mysqlName;
  summary->notes << plan.notes;
  // The table still gets counted in MySQL, so the report can check that it stayed empty.
  if (ctx.settings.objectsOnly && IsEventTable(table)) {
    summary->copied = false;
    CountTarget(ctx.my, plan.mysqlName, summary);
    return TCopyOutcome::Done;
  }
  if (plan.columns.isEmpty()) {
    // Nothing of it can be copied: the report shows the table as not agreeing.
    if (plan.notes.isEmpty()) summary->notes << QStringLiteral("Нет столбцов для переноса");
    return TCopyOutcome::Done;
  }
  TIterator count;
  if (!ctx.fb.open(QStringLiteral("select count(*) from ") + table, {}, &count) || !count.next()) {
    if (error) *error = migrato_text::kCountFailed + table + QLatin1Char('\n') + ctx.fb.lastError();
    return TCopyOutcome::Failed;
  }
  // total feeds both the report and the progress bar.
  const qint64 total = count.getInt64(0);
  summary->sourceRows = total;
  QElapsedTimer clock;
  clock.start();

  QStringList select;
  QList<TSinkColumn> sinkColumns;
  int keyIndex = -1;
  for (const TPlannedColumn& c : plan.columns) {
    // A range key is used only when it is one of the selected columns; otherwise the table is read
    // in one pass.
    if (c.source.name == plan.rangeKey) keyIndex = static_cast<int>(select.size());
    select << c.source.name;
    sinkColumns << TSinkColumn{c.source.name, c.type.kind};
  }
  const QString key = keyIndex >= 0 ? plan.rangeKey : QString();
  if (key.isEmpty()) summary->notes << QStringLiteral("Нет целочисленного первичного ключа: прочитана одним проходом");
  TRowReader reader(ctx.fb, ctx.fbProvider, select.join(QStringLiteral(", ")), table, key, keyIndex,
                    ctx.settings.pageRows);
  ctx.sink.begin(plan.mysqlName, sinkColumns);
  const int n = static_cast<int>(plan.columns.size());
  TDBResult page;
  // One row buffer is reused. Every slot is rewritten for each kept row, and a dropped row never
  // reaches the sink.
  TRow row(static_cast<size_t>(n));
  for (;;) {
    // A stop returns at once, without handing on the rows the sink has collected.
    if (ctx.stop.raised()) return TCopyOutcome::Stopped;
    QString why;
    if (!reader.next(&page, &why)) {
      if (error) *error = migrato_text::kReadTableFailed + table + QLatin1Char('\n') + why;
      return TCopyOutcome::Failed;
    }
    if (page.rows.empty()) break;
    for (const auto& source : page.rows) {
      if (ctx.stop.raised()) return TCopyOutcome::Stopped;
      ++summary->read;
      bool drop = false;
      for (int i = 0; i < n; ++i) {
        const TPlannedColumn& c = plan.columns[i];
        const std::optional<QByteArray>& v = source[static_cast<size_t>(i)];
        // Only the exact text "0" counts as zero. Example: an ID of "0" in a column with
        // zeroDropsRow still counts as read and is counted as dropped, which keeps read - dropped
        // == written for the report.
        const bool zero = v && *v == "0";
        if (zero && c.zeroDropsRow) {
          drop = true;
          break;
        }
        row[static_cast<size_t>(i)] = zero && c.zeroBecomesMinusOne ? std::optional<QByteArray>(QByteArrayLiteral("-1"))
                                                                     : NormalizeValue(c.type.kind, v, &summary->nulled);
      }
      if (drop) {
        ++summary->dropped;
        continue;
      }
      ctx.sink.add(row);
      // Batches are flushed as the sink's pending count reaches batchRows, so a page may span
      // batches.
      if (ctx.sink.pending() >= ctx.settings.batchRows && !flush(ctx, table, summary, error))
        return TCopyOutcome::Failed;
    }
    ctx.progress.setAction(migrato_text::kCopyingTable + table + QStringLiteral("   ") + QString::number(summary->read) +
                           migrato_text::kOf + QString::number(total));
    ctx.progress.setCurrent(Percent(summary->read, total));
  }
  // finish() waits for every load to end, and only then is the MySQL connection used again to
  // count rows and set the auto-increment.
  if (!flush(ctx, table, summary, error, true)) return TCopyOutcome::Failed;
  summary->seconds = clock.nsecsElapsed() / 1e9;
  summary->warnings = ctx.sink.warnings();
  for (const QString& w : ctx.sink.warningTexts()) summary->notes << QStringLiteral("MySQL: ") + w;
  CountTarget(ctx.my, plan.mysqlName, summary);
  if (plan.hasAutoIncrementId()) ContinueGenerator(ctx, plan.source.generator, plan.mysqlName, summary);
  return TCopyOutcome::Done;
}
