#include "shared/db/sqlscript.h"

#include "shared/db/sqlscanner.h"

QStringList SplitSqlScript(const QString& script) {
  QStringList out;
  qsizetype from = 0;   // start of the statement being read
  bool hasCode = false;  // a piece that only holds white space and comments is no statement
  auto flush = [&](qsizetype to) {
    if (hasCode) out << script.mid(from, to - from).trimmed();
    hasCode = false;
  };
  TSqlScanner scan(script);
  while (scan.next()) {
    switch (scan.kind()) {
      case TSqlPiece::Separator:
        flush(scan.position());
        from = scan.position() + 1;
        break;
      case TSqlPiece::Comment:
        break;
      case TSqlPiece::Code:
        hasCode = hasCode || !scan.text().trimmed().isEmpty();
        break;
      default:
        hasCode = true;
    }
  }
  flush(script.size());
  return out;
}
