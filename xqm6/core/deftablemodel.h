#pragma once
#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "shared/db/sqlparams.h"
#include "shared/result/result.h"
#include "xqm6/core/queryassembly.h"
#include "xqm6/core/tabledef.h"

class TDBConnection;

// One item of a lookup pop-up menu.
struct TLookupItem {
  QString caption;
  int picture = -1;
  qint64 id = -1;
  bool separator = false;
  QList<TLookupItem> children;
};

// The rows of one table definition over the main connection: the grid's model. Model columns
// are the definition's visible columns in order; rows keep every field the query returned.
// Edits go into the row and reach the database on post() through the definition's insert or
// update statement, whose parameters are named after the fields. A call that finds nothing to do
// (a column that cannot be sorted, a grid that takes no drops) succeeds without doing it.
class TDefTableModel : public QAbstractTableModel {
  Q_OBJECT
 signals:
  // A row was written to the database (by post()).
  void posted(int row);

 public:
  explicit TDefTableModel(TDBConnection* conn, QObject* parent = nullptr);

  // Loads options/<name>.txt and assembles its statements for the user.
  TResult load(const QString& optionsDir, const QString& name, const TQueryUser& user);
  // Values of the select statement's parameters and of the columns' parent fields, taken by name
  // from the opener's row (empty when opened from the menu).
  void setOpenerRow(const QVariantMap& row);
  // One parameter of the select statement set by the owner (the feed grids' x and user).
  void setSelectParam(const QString& name, const QVariant& value) { m_selectParams.insert(name, value); }

  TResult open();
  void close();

  const TTableDef& def() const { return m_def; }
  TTableDef& def() { return m_def; }
  const TQueryTexts& statements() const { return m_q; }
  QList<int> visibleColumns() const { return m_visible; }
  const TColumnDef& columnDef(int modelColumn) const { return m_def.columns[m_visible[modelColumn]]; }
  int modelColumnOfField(const QString& field) const;

  // Row access by field name (case-insensitive); a missing field is null.
  QVariant value(int row, const QString& field) const;
  bool setValue(int row, const QString& field, const QVariant& v);
  QVariantMap rowValues(int row) const;
  bool fieldExists(const QString& field) const;

  // Editing, one row at a time as a data set does.
  int editingRow() const { return m_editRow; }
  bool isInserting() const { return m_inserting; }
  bool edit(int row);
  TResult insertNew(int* newRow = nullptr);  // the new row's index, -1 on failure
  TResult post();
  void cancel();
  // Work that belongs to a row's write (another table kept in step): runs after the insert or
  // update, before the row is read back, in one transaction with the write. `before` holds the
  // row as it was when editing began (empty for an inserted row). A failure undoes the write.
  std::function<TResult(int row, bool inserted, const QVariantMap& before)> afterWrite;
  TResult removeAt(int row);
  // A row dropped from another grid: a new row whose columns with a drag source field take the
  // dropped row's fields of those names, posted at once. False when no column takes drops.
  TResult insertDropped(const QVariantMap& dropped);
  bool acceptsDrops() const;
  // Re-reads the row with the refresh statement.
  TResult refreshRowFromDatabase(int row) { return refreshRow(row); }

  // A title click: sorts by the column's field when it is sortable and the statement ends
  // with an ordering line.
  TResult sortByColumn(int modelColumn);

  // Lookup pop-up menu of a column for a row, and filling the column's lookup group.
  TResult lookupItems(int row, int modelColumn, QList<TLookupItem>* out);
  TResult fillLookupGroup(int row, int modelColumn, qint64 value);

  // Cells as text, visible columns in order (for export).
  QString displayText(int row, int modelColumn) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;

  // Colours of the definition file by name; invalid = the window colour.
  static QVariant columnColor(const QString& name);

 private:
  int fieldIndex(const QString& field) const;
  int ensureField(const QString& field);
  TSqlParams paramsForRow(int row) const;
  TResult refreshRow(int row);
  // Starts editing a row (in range), posting the pending edit of another row first.
  TResult beginEdit(int row);
  TResult lookupLevel(const QString& table, const QString& field, const QString& order, qint64 owner,
                      int depth, QSet<qint64>* seen, QList<TLookupItem>* out);

  TDBConnection* m_conn;
  QString m_optionsDir;
  TTableDef m_def;
  TQueryTexts m_q;
  QList<int> m_visible;
  QVariantMap m_opener;
  TSqlParams m_selectParams;
  QStringList m_fields;
  std::vector<QVariantList> m_rows;
  int m_editRow = -1;
  bool m_inserting = false;
  QVariantList m_backup;
};
