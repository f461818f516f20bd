/*
 * Turns the Firebird table list into per-table plans, then turns those plans into the MySQL
 * creation script. PlanTables keeps each table but leaves out columns whose names or types cannot
 * be carried over, adding a note for each one. It also sets three value rules per column:
 * auto-increment for a generator table's ID, zero to -1 for root-group references, and dropping
 * the row on a zero ID. StructureScript reads only the plans. It emits CREATE TABLE for tables
 * with columns, always adds the fixed history table, and then adds the primary keys of tables
 * without an auto-increment column.
 */
#include "migrato/core/tableplan.h"

#include <QSet>

#include "migrato/core/names.h"

namespace {

// Columns that refer to object group 0, the root, which MySQL keeps as -1.
bool refersToRootGroup(const QString& table, const QString& column) {
  // Entries are "TABLE.COLUMN" in upper case, and the lookup upper-cases both parts, so ("obj",
  // "id_objgr") becomes "OBJ.ID_OBJGR" and matches.
  static const QSet<QString> kColumns{
      QStringLiteral("OBJGR.ID"),          QStringLiteral("OBJGR.OWNER"),
      QStringLiteral("SUSER_ON_OBJGR.ID_OBJGR"), QStringLiteral("OBJ.ID_OBJGR"),
      QStringLiteral("MOBILE_ZONE.ID_OBJGR"),    QStringLiteral("SGN.ID_MES")};
  return kColumns.contains(table.toUpper() + QLatin1Char('.') + column.toUpper());
}

// Matches "ID", "id" or "Id" alike.
bool isId(const QString& column) { return column.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0; }

}  // namespace

// Only columns that made it into the plan count; a left-out ID column gives false.
bool TTablePlan::hasAutoIncrementId() const {
  for (const TPlannedColumn& c : columns)
    if (c.autoIncrement) return true;
  return false;
}

QString HistoryTableName() { return QStringLiteral("RECORDS"); }

QList<TTablePlan> PlanTables(const QList<TFbTable>& tables) {
  QList<TTablePlan> plans;
  for (const TFbTable& t : tables) {
    TTablePlan p;
    p.source = t;
    p.mysqlName = MySqlTableName(t.name);
    // The plan is still returned, with no columns, so its note is kept; StructureScript then skips
    // it, since columns is empty.
    if (!PlainFirebirdName(t.name)) {
      // Only a dialect 3 database can have such a name, and dialect 1 cannot name it in a select.
      p.notes << QStringLiteral("Имя таблицы нельзя прочитать в диалекте 1: таблица не переносится");
      plans << p;
      continue;
    }
    // OBJGR is kept out of zeroDropsRow: its row with ID 0 is the root group, which stays and gets
    // -1 through zeroBecomesMinusOne.
    const bool isObjgr = t.name.compare(QLatin1String("OBJGR"), Qt::CaseInsensitive) == 0;
    for (const TFbColumn& c : t.columns) {
      TPlannedColumn pc;
      pc.source = c;
      QString why;
      if (!PlainFirebirdName(c.name)) {
        p.notes << QStringLiteral("Столбец %1: имя нельзя прочитать в диалекте 1, не переносится").arg(c.name);
        continue;
      }
      // MapColumnType fills why with the reason; only this column is left out and the table is
      // still planned.
      if (!MapColumnType(c, &pc.type, &why)) {
        p.notes << why;
        continue;
      }
      // autoIncrement and zeroDropsRow share the same condition except for OBJGR, where only
      // autoIncrement holds.
      pc.autoIncrement = t.isGeneratorTable() && isId(c.name) && IsWholeNumber(c);
      pc.zeroBecomesMinusOne = refersToRootGroup(t.name, c.name);
      pc.zeroDropsRow = t.isGeneratorTable() && !isObjgr && isId(c.name) && IsWholeNumber(c);
      p.columns << pc;
    }
    // A composite key, a scaled or text key, a key name the lookup does not find (null) or an
    // unreadable name leaves rangeKey empty.
    if (t.primaryKey.size() == 1) {
      const TFbColumn* key = t.column(t.primaryKey.first());
      if (key && IsWholeNumber(*key) && PlainFirebirdName(key->name)) p.rangeKey = key->name;
    }
    plans << p;
  }
  return plans;
}

QStringList StructureScript(const QList<TTablePlan>& plans) {
  QStringList script;
  for (const TTablePlan& p : plans) {
    if (p.columns.isEmpty()) continue;  // MySQL has no table without columns
    QStringList lines;
    for (const TPlannedColumn& c : p.columns) {
      QString type = c.type.mysql;
      // The auto-increment column carries its own primary key here, which is why the ALTER TABLE
      // loop below skips such tables.
      if (c.autoIncrement) type += QStringLiteral(" AUTO_INCREMENT PRIMARY KEY");
      lines << QStringLiteral("     ") + MySqlName(c.source.name) + QLatin1Char(' ') + type;
    }
    script << QStringLiteral("CREATE TABLE ") + MySqlName(p.mysqlName) + QStringLiteral(" (\n") +
                  lines.join(QStringLiteral(",\n")) + QStringLiteral("\n)") +
                  (p.hasAutoIncrementId() ? QStringLiteral(" AUTO_INCREMENT=1") : QString()) +
                  QStringLiteral(" ENGINE=InnoDB DEFAULT CHARSET cp1251");
  }
  // Appended whatever the plans hold, even for an empty list.
  script << QStringLiteral(
                "CREATE TABLE %1 (\n     `ID` INTEGER AUTO_INCREMENT PRIMARY KEY,\n     `ID_OBJ` INTEGER,\n"
                "     `REC_DATE` DATETIME,\n     `RID` INTEGER,\n     `REC_TYPE` INTEGER,\n     `LAT` DOUBLE,\n"
                "     `LON` DOUBLE,\n     `SPD` DOUBLE,\n     `POWER` INTEGER,\n     `D1` INTEGER,\n     `D2` INTEGER,\n"
                "     `D3` INTEGER,\n     `D4` INTEGER,\n     `D5` INTEGER,\n     `D6` INTEGER,\n     `AN1` INTEGER,\n"
                "     `AN2` INTEGER,\n     `CAR_POWER` INTEGER\n) AUTO_INCREMENT=1 ENGINE=InnoDB DEFAULT CHARSET cp1251")
                .arg(MySqlName(HistoryTableName()));
  // Keys come after every CREATE TABLE; tables without a key, without created columns or with an
  // auto-increment ID get none.
  for (const TTablePlan& p : plans) {
    if (p.source.primaryKey.isEmpty() || p.columns.isEmpty() || p.hasAutoIncrementId()) continue;
    QStringList keys;
    for (const QString& k : p.source.primaryKey) keys << MySqlName(k);
    script << QStringLiteral("ALTER TABLE ") + MySqlName(p.mysqlName) + QStringLiteral(" ADD CONSTRAINT PRIMARY KEY(") +
                  keys.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  return script;
}
