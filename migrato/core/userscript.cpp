/*
 * Runs the user's SQL file on MySQL in batches, each ending at a line that holds ";". Each batch
 * is split by SplitSqlScript, refused statements are recorded and the run carries on. An
 * unreadable file leaves found false, and a stop returns the counts so far without counting
 * leftover lines.
 */
#include "migrato/core/userscript.h"

#include <QFile>

#include "migrato/core/progress.h"
#include "migrato/core/stopsignal.h"
#include "shared/db/dbconnection.h"
#include "shared/db/sqlscript.h"
#include "shared/text/cp1251.h"

TUserScriptResult RunUserScript(TDBConnection& my, const QString& path, const TStopSignal& stop,
                                const std::function<void(int percent)>& percent) {
  TUserScriptResult result;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return result;
  result.found = true;
  QString text = cp1251::decodeUtf8OrCp1251(f.readAll());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QStringList lines = text.split(QLatin1Char('\n'));
  // split leaves an empty last item after a final newline; dropping it keeps the line count, and
  // so the percent, true.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  QStringList collected;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (stop.raised()) return result;
    collected << lines[i];
    if (percent) percent(Percent(i + 1, lines.size()));
    // A ";" anywhere on the line, even in a quoted string or a comment, ends the batch.
    if (!lines[i].contains(QLatin1Char(';'))) continue;
    ++result.batches;
    for (const QString& statement : SplitSqlScript(collected.join(QLatin1Char('\n'))))
      if (!my.exec(statement)) result.errors << my.lastError() + QStringLiteral(" in: ") + statement.left(200);
    collected.clear();
  }
  for (const QString& line : collected)
    if (!line.trimmed().isEmpty()) ++result.ignoredLines;
  return result;
}
