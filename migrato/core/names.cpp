/*
 * Name rules between Firebird and MySQL: which table a generator numbers, the spelling and quoting
 * of table names in MySQL, and which Firebird names can go into a statement unquoted.
 */
#include "migrato/core/names.h"

#include <QRegularExpression>

QString GeneratorTable(const QString& generator) {
  QString name = generator.trimmed();
  if (name.isEmpty() || name.contains(QLatin1Char('$'))) return {};
  // For example, "ORDERS_GEN" loses its last four characters and becomes "ORDERS".
  if (name.endsWith(QLatin1String("GEN"), Qt::CaseInsensitive)) name.chop(4);
  if (name.endsWith(QLatin1String("GENERATOR"), Qt::CaseInsensitive)) name.chop(10);
  if (name.isEmpty() || name.compare(QLatin1String("GPS"), Qt::CaseInsensitive) == 0) return {};
  return name;
}

QString MySqlTableName(const QString& firebirdTable) {
  const QString upper = firebirdTable.toUpper();
  if (upper == QLatin1String("CNORD") || upper == QLatin1String("RECORDS")) return upper;
  return firebirdTable.toLower();
}

QString MySqlName(const QString& name) {
  QString quoted = name;
  // Doubling each back-quote keeps it inside the name: a`b becomes `a``b`.
  quoted.replace(QLatin1Char('`'), QStringLiteral("``"));
  return QLatin1Char('`') + quoted + QLatin1Char('`');
}

bool PlainFirebirdName(const QString& name) {
  // Up to 63 characters starting with an upper-case letter; names with lower-case letters are
  // refused.
  static const QRegularExpression kPlain(QStringLiteral("^[A-Z][A-Z0-9_$]{0,62}$"));
  return kPlain.match(name).hasMatch();
}
