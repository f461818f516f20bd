/*
 * Copies the Firebird history into the single MySQL history table: RECORDS plus its per-record
 * parts in GPS, INOUT and ANALOG, joined on ID. It checks which of the four tables exist, builds
 * one select list and FROM clause, and counts source rows. It then pages rows through TRowReader
 * into the row sink, flushing every batchRows rows and finishing at the end. With fillMissing
 * every record is kept and a missing part is written as zeros. Without it, only records joined to
 * every part table are copied, and the rest are counted as dropped.
 */
#include "migrato/core/historycopy.h"

#include <QElapsedTimer>
#include <QSet>

#include "migrato/core/loadformat.h"
#include "migrato/core/progress.h"
#include "migrato/core/rowreader.h"
#include "migrato/core/rowsink.h"
#include "migrato/core/stopsignal.h"
#include "migrato/core/tablecopy.h"
#include "migrato/core/tableplan.h"
#include "migrato/core/texts.h"
#include "shared/db/dbconnection.h"

namespace {

// One part table: its name, its alias in the join, and the columns it adds after the RECORDS
// columns.
struct TPart {
  const char* table;
  const char* alias;
  QStringList columns;
};

// The row layout and the marker list both follow this order, and the copy loop walks exactly these
// three parts.
const TPart kParts[] = {
    {"GPS", "G", {QStringLiteral("LAT"), QStringLiteral("LON"), QStringLiteral("SPD")}},
    {"INOUT", "I",
     {QStringLiteral("POWER"), QStringLiteral("D1"), QStringLiteral("D2"), QStringLiteral("D3"),
      QStringLiteral("D4"), QStringLiteral("D5"), QStringLiteral("D6")}},
    {"ANALOG", "A", {QStringLiteral("AN1"), QStringLiteral("AN2"), QStringLiteral("CAR_POWER")}},
};

const QStringList kRecordColumns{QStringLiteral("ID"), QStringLiteral("ID_OBJ"), QStringLiteral("REC_DATE"),
                                 QStringLiteral("RID"), QStringLiteral("REC_TYPE")};

// Sink kinds by column name: REC_DATE is a date-time, LAT, LON and SPD are floats, and every other
// column is an integer.
TValueKind kindOf(const QString& column) {
  if (column == QLatin1String("REC_DATE")) return TValueKind::DateTime;
  if (column == QLatin1String("LAT") || column == QLatin1String("LON") || column == QLatin1String("SPD"))
    return TValueKind::Float;
  return TValueKind::Integer;
}

// Which of the four tables the Firebird database has.
bool existingTables(TDBConnection& fb, QSet<QString>* tables, QString* error) {
  TIterator it;
  // Relation names come back padded with spaces, hence the trimmed insert below.
  if (!fb.open(QStringLiteral("select RDB$RELATION_NAME from RDB$RELATIONS where RDB$RELATION_NAME in "
                              "('RECORDS', 'GPS', 'INOUT', 'ANALOG')"),
               {}, &it)) {
    if (error) *error = fb.lastError();
    return false;
  }
  while (it.next()) tables->insert(it.getString(0).trimmed());
  return true;
}

// True when RECORDS has a primary or unique key on ID alone, so that ranges of ID walk an index.
bool recordsKeyedById(TDBConnection& fb) {
  TIterator it;
  // Lists each segment of the primary and unique key indexes on RECORDS, together with its index's
  // segment count. A segment ID in a one-segment index means ID is keyed alone.
  if (!fb.open(QStringLiteral("select s.RDB$FIELD_NAME, (select count(*) from RDB$INDEX_SEGMENTS x where "
                              "x.RDB$INDEX_NAME = c.RDB$INDEX_NAME) from RDB$RELATION_CONSTRAINTS c join "
                              "RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = c.RDB$INDEX_NAME where "
                              "c.RDB$RELATION_NAME = 'RECORDS' and c.RDB$CONSTRAINT_TYPE in ('PRIMARY KEY', 'UNIQUE')"),
               {}, &it))
    return false;
  // A failed query has already returned false, which only makes the read a single pass.
  while (it.next())
    if (it.getString(0).trimmed() == QLatin1String("ID") && it.getInt(1) == 1) return true;
  return false;
}

bool scalar(TDBConnection& fb, const QString& sql, qint64* value) {
  TIterator it;
  // False when the query fails or returns no row; *value is left unchanged then.
  if (!fb.open(sql, {}, &it) || !it.next()) return false;
  *value = it.getInt64(0);
  return true;
}

}  // namespace

TCopyOutcome CopyHistory(TCopyContext& ctx, bool fillMissing, TTableSummary* summary, QString* error) {
  const QString name = QStringLiteral("RECORDS");
  summary->table = HistoryTableName();
  QSet<QString> present;
  // The lookup's own error is prefixed with the count-failure text and the table name.
  if (!existingTables(ctx.fb, &present, error)) {
    if (error) *error = migrato_text::kCountFailed + name + QLatin1Char('\n') + *error;
    return TCopyOutcome::Failed;
  }
  if (!present.contains(name)) {
    summary->notes << QStringLiteral("В базе FireBird нет истории");
    // Without RECORDS the copy is done with nothing read, but the target is still counted.
    CountTarget(ctx.my, HistoryTableName(), summary);
    return TCopyOutcome::Done;
  }

  QStringList select, joins;
  QList<TSinkColumn> sinkColumns;
  for (const QString& c : kRecordColumns) {
    select << QStringLiteral("R.") + c;
    sinkColumns << TSinkColumn{c, kindOf(c)};
  }
  bool partsMissing = false;
  QList<int> markers;  // per part: index of its ID in the select list, -1 when the table is absent
  for (const TPart& part : kParts) {
    const QString table = QString::fromLatin1(part.table), alias = QString::fromLatin1(part.alias);
    const bool has = present.contains(table);
    partsMissing = partsMissing || !has;
    for (const QString& c : part.columns) {
      // An absent part table adds a literal 0 for each of its columns, so the column layout is the
      // same either way.
      select << (has ? alias + QLatin1Char('.') + c : QStringLiteral("0"));
      sinkColumns << TSinkColumn{c, kindOf(c)};
    }
    // With fillMissing a LEFT JOIN keeps records that have no part row; otherwise a plain JOIN
    // keeps only records found in every existing part table.
    if (has)
      joins << (fillMissing ? QStringLiteral(" LEFT JOIN ") : QStringLiteral(" JOIN ")) + table + QLatin1Char(' ') +
                   alias + QStringLiteral(" ON ") + alias + QStringLiteral(".ID = R.ID");
  }
  for (const TPart& part : kParts) {
    if (present.contains(QString::fromLatin1(part.table)) && fillMissing) {
      // Marker columns come after all data columns, so the indexes below the row width line up
      // with sinkColumns. With all three parts present and fillMissing set there are 5 + 3 + 7 + 3
      // = 18 data columns, then G.ID, I.ID and A.ID at 18, 19 and 20.
      markers << static_cast<int>(select.size());
      select << QString::fromLatin1(part.alias) + QStringLiteral(".ID");
    } else {
      markers << -1;
    }
  }
  const QString from = QStringLiteral("RECORDS R") + joins.join(QString());

  qint64 all = 0, total = 0;
  // all counts RECORDS. total, the joined count, is queried only for a strict join with all parts
  // present; otherwise it is set from all or not used.
  if (!scalar(ctx.fb, QStringLiteral("SELECT count(ID) FROM RECORDS"), &all) ||
      (!fillMissing && !partsMissing && !scalar(ctx.fb, QStringLiteral("SELECT count(R.ID) FROM ") + from, &total))) {
    if (error) *error = migrato_text::kCountFailed + name + QLatin1Char('\n') + ctx.fb.lastError();
    return TCopyOutcome::Failed;
  }
  if (fillMissing) total = all;
  summary->sourceRows = all;
  // Without fillMissing, a missing part table means no record can be complete, so every record
  // counts as read and dropped and nothing is written.
  if (!fillMissing && partsMissing) {
    summary->notes << QStringLiteral("Нет таблиц GPS, INOUT или ANALOG: полных записей нет");
    summary->dropped = all;
    summary->read = all;
    CountTarget(ctx.my, HistoryTableName(), summary);
    return TCopyOutcome::Done;
  }

  QElapsedTimer clock;
  clock.start();
  // With a key on ID alone the reader pages by R.ID; otherwise it gets no key column and reads in
  // one pass.
  const bool byRange = recordsKeyedById(ctx.fb);
  if (!byRange) summary->notes << QStringLiteral("У RECORDS нет ключа по ID: прочитана одним проходом");
  TRowReader reader(ctx.fb, ctx.fbProvider, select.join(QStringLiteral(", ")), from,
                    byRange ? QStringLiteral("R.ID") : QString(), 0, ctx.settings.pageRows);
  ctx.sink.begin(HistoryTableName(), sinkColumns);
  const int width = static_cast<int>(sinkColumns.size());
  TRow row(static_cast<size_t>(width));
  TDBResult page;
  qint64 copied = 0;
  // Used both for batch flushes and for the final finish; on failure it writes the sink's reason
  // to the except log and fails the copy.
  auto flush = [&](bool last) {
    qint64 written = 0;
    QString why;
    if (last ? ctx.sink.finish(&written, &why) : ctx.sink.flush(&written, &why)) {
      summary->written += written;
      return true;
    }
    WriteExceptLog(ctx.settings, why);
    if (error) *error = migrato_text::kWriteTableFailed + name + QLatin1Char('\n') + why;
    return false;
  };
  for (;;) {
    // Checked before each page and before each row; a stop returns without the final finish.
    if (ctx.stop.raised()) return TCopyOutcome::Stopped;
    ctx.progress.setAction(migrato_text::kCopyingTable + name + QStringLiteral("   ") + QString::number(copied) +
                           migrato_text::kOf + QString::number(total));
    ctx.progress.setCurrent(Percent(copied, total));
    QString why;
    // A read failure fails the whole table with the reader's reason.
    if (!reader.next(&page, &why)) {
      if (error) *error = migrato_text::kReadTableFailed + name + QLatin1Char('\n') + why;
      return TCopyOutcome::Failed;
    }
    if (page.rows.empty()) break;
    for (const auto& source : page.rows) {
      if (ctx.stop.raised()) return TCopyOutcome::Stopped;
      int column = 0;
      // The five RECORDS columns, each normalised to its kind; every NormalizeValue call is passed
      // summary->nulled.
      for (; column < static_cast<int>(kRecordColumns.size()); ++column)
        row[static_cast<size_t>(column)] = NormalizeValue(sinkColumns[column].kind, source[static_cast<size_t>(column)], &summary->nulled);
      for (int p = 0; p < 3; ++p) {
        // A part the record lacks gives 0 for each of its columns.
        const bool missing = markers[p] >= 0 && !source[static_cast<size_t>(markers[p])];
        // column keeps counting across the parts, so it ends at the row width.
        for (qsizetype k = 0; k < kParts[p].columns.size(); ++k, ++column) {
          row[static_cast<size_t>(column)] =
              missing ? std::optional<QByteArray>(QByteArrayLiteral("0"))
                      : NormalizeValue(sinkColumns[column].kind, source[static_cast<size_t>(column)], &summary->nulled);
        }
      }
      ctx.sink.add(row);
      ++copied;
      // Rows go out once pending reaches batchRows: 1000 rows with batchRows 400 flush at 400 and
      // 800, and the last 200 go out at finish.
      if (ctx.sink.pending() >= ctx.settings.batchRows && !flush(false)) return TCopyOutcome::Failed;
    }
  }
  if (!flush(true)) return TCopyOutcome::Failed;
  summary->seconds = clock.nsecsElapsed() / 1e9;
  // With fillMissing every record copied was read; otherwise all records were read and those
  // missing a part were dropped, so all 1000 and copied 940 give 60 dropped.
  summary->read = fillMissing ? copied : all;
  summary->dropped = fillMissing ? 0 : all - copied;
  summary->warnings = ctx.sink.warnings();
  for (const QString& w : ctx.sink.warningTexts()) summary->notes << QStringLiteral("MySQL: ") + w;
  // Counts the target rows only after the final finish has written everything.
  CountTarget(ctx.my, HistoryTableName(), summary);
  ContinueGenerator(ctx, QStringLiteral("GPS_GEN"), HistoryTableName(), summary);
  return TCopyOutcome::Done;
}
