/*
 * Builds the end-of-copy report. Each table's counts are checked against each other, then laid out
 * as fixed-width rows under a Russian header, with MySQL warnings and notes as indented lines
 * below each row and a final line giving the number of tables whose counts disagree.
 */
#include "migrato/core/summary.h"

bool TTableSummary::countsAgree() const {
  // A table that was not copied agrees only when MySQL holds zero rows; -1, meaning not counted,
  // disagrees.
  if (!copied) return targetRows == 0;
  // Example: read 100, dropped 2, written 98, MySQL 98, Firebird 100 agree. A Firebird count of -1
  // skips its check, but a MySQL count of -1 never matches written.
  return read - dropped == written && targetRows == written && (sourceRows < 0 || sourceRows == read);
}

QStringList SummaryLines(const QList<TTableSummary>& tables) {
  QStringList lines;
  const QString row = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8");
  // The first column is at least seven wide, the length of its header, and widens to the longest
  // table name. The negative width left-aligns it.
  int width = 7;
  for (const TTableSummary& t : tables) width = qMax(width, static_cast<int>(t.table.size()));
  lines << row.arg(QStringLiteral("Таблица"), -width)
               .arg(QStringLiteral("Firebird"), 10)
               .arg(QStringLiteral("прочитано"), 10)
               .arg(QStringLiteral("записано"), 10)
               .arg(QStringLiteral("отброшено"), 10)
               .arg(QStringLiteral("NULL"), 8)
               .arg(QStringLiteral("MySQL"), 10)
               .arg(QStringLiteral("сверка"));
  int mismatches = 0;
  for (const TTableSummary& t : tables) {
    const bool agree = t.countsAgree();
    if (!agree) ++mismatches;
    QString check = agree ? QStringLiteral("да") : QStringLiteral("НЕТ");
    if (!t.copied) check += QStringLiteral(" (не переносилась)");
    lines << row.arg(t.table, -width)
                 .arg(t.sourceRows < 0 ? QStringLiteral("-") : QString::number(t.sourceRows), 10)
                 .arg(t.read, 10)
                 .arg(t.written, 10)
                 .arg(t.dropped, 10)
                 .arg(t.nulled, 8)
                 .arg(t.targetRows < 0 ? QStringLiteral("-") : QString::number(t.targetRows), 10)
                 .arg(check);
    if (t.warnings > 0) lines << QStringLiteral("    предупреждений MySQL: %1").arg(t.warnings);
    for (const QString& note : t.notes) lines << QStringLiteral("    ") + note;
  }
  lines << (mismatches == 0 ? QStringLiteral("Количество записей совпадает во всех таблицах.")
                            : QStringLiteral("Количество записей не совпадает в таблицах: %1.").arg(mismatches));
  return lines;
}
