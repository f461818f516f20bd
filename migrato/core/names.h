#pragma once
#include <QString>

// The table a generator numbers: the name trimmed, without a trailing "_GEN", then without a
// trailing "_GENERATOR". Empty for system generators (a "$" in the name) and for "GPS", whose
// generator numbers the four history tables together.
QString GeneratorTable(const QString& generator);

// The name a Firebird table gets in MySQL: the programs write every table in lower case except
// CNORD and RECORDS, and MariaDB on Linux tells the cases apart.
QString MySqlTableName(const QString& firebirdTable);

// A name quoted for MySQL with back-quotes.
QString MySqlName(const QString& name);

// A name that a dialect 1 statement can carry unquoted (dialect 1 has no quoted names, and an
// unquoted name is read in upper case).
bool PlainFirebirdName(const QString& name);
