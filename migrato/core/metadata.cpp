/*
 * Reads the structure of a Firebird database from its system tables into TFbTable records.
 * ReadDatabase runs the generator, table and primary-key readers first, then reads the columns
 * table by table and joins the results by table name. The four history tables are left out of the
 * table and key lists. Each reader clears its output only after its statement has opened, and on
 * failure leaves the message built by fail() in *error.
 */
#include "migrato/core/metadata.h"

#include "migrato/core/names.h"
#include "migrato/core/texts.h"
#include "shared/db/dbconnection.h"

// Case-insensitive linear search; returns the first match, or nullptr when the table has no such
// column.
const TFbColumn* TFbTable::column(const QString& name) const {
  for (const TFbColumn& c : columns)
    if (c.name.compare(name, Qt::CaseInsensitive) == 0) return &c;
  return nullptr;
}

namespace fbmeta {
namespace {

// The rows come with the statement, so a statement that cannot run and rows that cannot be read
// show the same way: the general line, the list's own line with the engine's words.
bool fail(TDBConnection& fb, const QString& list, QString* error) {
  // The message is the general read-failure text, a newline, then "<list>: <engine error>";
  // nothing is written when error is null.
  if (error) *error = migrato_text::kReadFailed + QLatin1Char('\n') + list + QStringLiteral(": ") + fb.lastError();
  return false;
}

}  // namespace

bool IsHistoryTable(const QString& table) {
  // Trimmed and upper-cased so that padded or lower-case names also match.
  const QString t = table.trimmed().toUpper();
  return t == QLatin1String("RECORDS") || t == QLatin1String("ANALOG") || t == QLatin1String("GPS") ||
         t == QLatin1String("INOUT");
}

bool ReadGenerators(TDBConnection& fb, QMap<QString, QString>* tables, QString* error) {
  TIterator it;
  if (!fb.open(QStringLiteral("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS"), {}, &it))
    return fail(fb, migrato_text::kGeneratorsFailed, error);
  tables->clear();
  while (it.next()) {
    const QString generator = it.getString(0).trimmed();
    const QString table = GeneratorTable(generator);
    // Generators that number no table (an empty GeneratorTable) are skipped. When two generators
    // name the same table, the later one stays, because insert replaces the earlier entry.
    if (!table.isEmpty()) tables->insert(table.toUpper(), generator);
  }
  return true;
}

bool ReadTables(TDBConnection& fb, QStringList* tables, QString* error) {
  TIterator it;
  // RDB$BASE_FIELD and RDB$VIEW_CONTEXT are null only for fields of real tables, so views drop
  // out; distinct gives each table once.
  if (!fb.open(QStringLiteral("select distinct RDB$RELATION_NAME from RDB$RELATION_FIELDS where RDB$BASE_FIELD is null "
                              "and RDB$SYSTEM_FLAG = 0 and RDB$VIEW_CONTEXT is null order by RDB$RELATION_NAME"),
               {}, &it))
    return fail(fb, migrato_text::kTablesFailed, error);
  tables->clear();
  while (it.next()) {
    const QString table = it.getString(0).trimmed();
    if (!IsHistoryTable(table)) tables->append(table);
  }
  return true;
}

bool ReadPrimaryKeys(TDBConnection& fb, QMap<QString, QStringList>* keys, QString* error) {
  TIterator it;
  // The constraint is joined by its index: a key declared without a name has a constraint named
  // INTEG_n and an index named RDB$PRIMARYn, so joining by name would lose it.
  if (!fb.open(QStringLiteral("select i.RDB$RELATION_NAME, s.RDB$FIELD_NAME from rdb$indices i, rdb$index_segments s, "
                              "rdb$relation_constraints r where i.rdb$index_name = s.rdb$index_name and "
                              "i.rdb$index_name = r.rdb$index_name and r.rdb$constraint_type = 'PRIMARY KEY' "
                              "order by i.RDB$RELATION_NAME, s.RDB$FIELD_POSITION"),
               {}, &it))
    return fail(fb, migrato_text::kPrimaryKeysFailed, error);
  keys->clear();
  while (it.next()) {
    const QString table = it.getString(0).trimmed();
    // Rows arrive ordered by field position, so appending keeps the key order. The table name is
    // trimmed but not upper-cased.
    if (!IsHistoryTable(table)) (*keys)[table].append(it.getString(1).trimmed());
  }
  return true;
}

bool ReadColumns(TDBConnection& fb, const QString& table, QList<TFbColumn>* columns, QString* error) {
  TIterator it;
  if (!fb.open(QStringLiteral("select R.RDB$FIELD_NAME, F.RDB$FIELD_LENGTH, F.RDB$FIELD_TYPE, F.RDB$FIELD_SCALE, "
                              "F.RDB$FIELD_SUB_TYPE, F.RDB$FIELD_PRECISION, F.RDB$CHARACTER_SET_ID, F.RDB$CHARACTER_LENGTH\n"
                              "from RDB$FIELDS F, RDB$RELATION_FIELDS R\n"
                              "where R.RDB$RELATION_NAME = :table and F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE and "
                              "R.RDB$SYSTEM_FLAG = 0 order by R.RDB$FIELD_NAME"),
               {{QStringLiteral("table"), table}}, &it))
    return fail(fb, migrato_text::kFieldsFailed, error);
  columns->clear();
  while (it.next()) {
    TFbColumn c;
    c.name = it.getString(0).trimmed();
    c.length = it.getInt(1);
    c.type = it.getInt(2);
    c.scale = it.getInt(3);
    c.subType = it.getInt(4);
    c.precision = it.getInt(5);
    // The null check goes by column name so that a missing character set (-1) is told apart from
    // id 0.
    c.charset = it.isNull(QStringLiteral("RDB$CHARACTER_SET_ID")) ? -1 : it.getInt(6);
    c.charLength = it.getInt(7);
    columns->append(c);
  }
  return true;
}

bool ReadDatabase(TDBConnection& fb, QList<TFbTable>* tables, QString* error) {
  QMap<QString, QString> generators;
  QStringList names;
  QMap<QString, QStringList> keys;
  if (!ReadGenerators(fb, &generators, error) || !ReadTables(fb, &names, error) ||
      !ReadPrimaryKeys(fb, &keys, error))
    return false;
  tables->clear();
  // keys are looked up by the name as read and generators by its upper case, matching how each map
  // was filled.
  for (const QString& name : names) {
    TFbTable t;
    t.name = name;
    t.primaryKey = keys.value(name);
    t.generator = generators.value(name.toUpper());
    // When a column read fails, the tables read before it stay in *tables.
    if (!ReadColumns(fb, name, &t.columns, error)) return false;
    tables->append(t);
  }
  return true;
}

bool ReadGeneratorValue(TDBConnection& fb, const QString& generator, qint64* value) {
  // The name goes into the statement text unquoted, so anything other than a plain dialect 1 name
  // is refused. GEN_ID with a step of 0 reads the value without advancing it.
  if (!PlainFirebirdName(generator)) return false;
  TIterator it;
  if (!fb.open(QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(generator), {}, &it) || !it.next())
    return false;
  *value = it.getInt64(0);
  return true;
}

}  // namespace fbmeta
