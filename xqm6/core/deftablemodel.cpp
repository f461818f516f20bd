/*
 * A table model driven by a table definition: load reads the definition and builds the query
 * texts, and open runs the select, keeping each row as values aligned with m_fields. Only visible
 * definition columns become model columns, mapped through m_visible. One row at a time is edited
 * (m_editRow), with a backup for cancel. Starting another edit, inserting or sorting posts the
 * pending row first. post writes through the insert or update text, runs afterWrite in one
 * transaction, then rereads the row. Lookups build item trees, and a chosen item fills every
 * column of its lookup group.
 */
#include "xqm6/core/deftablemodel.h"
#include "xqm6/core/gridtext.h"

#include <QColor>

#include "shared/db/dbconnection.h"
#include "shared/db/sqlscanner.h"
#include "xqm6/core/newrowid.h"

namespace {
// Deepest level lookupLevel descends to.
const int kMaxLookupDepth = 32;

// The connection's last error as a failure of the model's routine.
TResult dbFailure(TDBConnection& conn, const char* routine) {
  return TResult::Fail(QString::fromUtf8(routine), conn.lastError());
}

// A cell with no bytes becomes an invalid QVariant, distinct from empty text. Every other value is
// kept as a string.
QVariant cellValue(const std::optional<QByteArray>& c) {
  return c ? QVariant(QString::fromUtf8(*c)) : QVariant();
}
}  // namespace

TDefTableModel::TDefTableModel(TDBConnection* conn, QObject* parent)
    : QAbstractTableModel(parent), m_conn(conn) {}

TResult TDefTableModel::load(const QString& optionsDir, const QString& name, const TQueryUser& user) {
  // Old rows are dropped first. If reading the definition or assembling the queries fails,
  // m_visible stays empty and the model has no columns.
  close();
  m_optionsDir = optionsDir;
  beginResetModel();
  m_visible.clear();
  m_q = TQueryTexts();
  TResult r = LoadTableDef(optionsDir, name, &m_def);
  if (r) r = AssembleQuery(m_def, user, &m_q);
  if (r) {
    for (int i = 0; i < m_def.columns.size(); ++i) {
      if (m_def.columns[i].visible) m_visible << i;
    }
  }
  endResetModel();
  return r;
}

// Each select parameter takes the opener value whose key matches it case-insensitively, converted
// to a whole number. A missing or null key gives null. Opener {"ID": "42"} binds :id to 42.
void TDefTableModel::setOpenerRow(const QVariantMap& row) {
  m_opener = row;
  m_selectParams.clear();
  for (const QString& p : SqlParamNames(m_q.select)) {
    QVariant v;
    for (auto it = row.begin(); it != row.end(); ++it) {
      if (it.key().compare(p, Qt::CaseInsensitive) == 0) v = it.value();
    }
    // Parameters are whole numbers.
    m_selectParams.insert(p, v.isNull() ? QVariant() : QVariant(v.toLongLong()));
  }
  // Each column with a parentField takes the opener's value, which insertNew uses to prefill new
  // rows.
  for (TColumnDef& c : m_def.columns) {
    c.parentValue = QVariant();
    if (c.parentField.isEmpty()) continue;
    for (auto it = row.begin(); it != row.end(); ++it) {
      if (it.key().compare(c.parentField, Qt::CaseInsensitive) == 0) c.parentValue = it.value();
    }
  }
}

TResult TDefTableModel::open() {
  beginResetModel();
  m_rows.clear();
  m_fields.clear();
  m_editRow = -1;
  m_inserting = false;
  // A select whose parameters the opener did not give gets nulls rather than failing to bind.
  TSqlParams params = m_selectParams;
  for (const QString& p : SqlParamNames(m_q.select)) {
    if (!params.contains(p)) params.insert(p, QVariant());
  }
  TIterator it;
  // Rows are filled only when the select succeeds. On failure the model stays empty and the
  // connection's error is returned.
  const bool ok = m_conn->open(m_q.select, params, &it);
  if (ok && it.result()) {
    // m_fields takes the names the query returned, not the definition's, so fieldIndex finds only
    // returned or ensured fields.
    m_fields = it.result()->columns;
    for (const auto& r : it.result()->rows) {
      QVariantList row;
      for (const auto& c : r) row << cellValue(c);
      m_rows.push_back(row);
    }
  }
  endResetModel();
  return ok ? TResult() : dbFailure(*m_conn, "open");
}

void TDefTableModel::close() {
  beginResetModel();
  m_rows.clear();
  m_fields.clear();
  m_editRow = -1;
  m_inserting = false;
  endResetModel();
}

// The match ignores case, and the first match wins.
int TDefTableModel::fieldIndex(const QString& field) const {
  for (int i = 0; i < m_fields.size(); ++i) {
    if (m_fields[i].compare(field, Qt::CaseInsensitive) == 0) return i;
  }
  return -1;
}

// A missing field is appended to every row, and to the backup when there is one, so each row list
// keeps the length of m_fields.
int TDefTableModel::ensureField(const QString& field) {
  int i = fieldIndex(field);
  if (i >= 0) return i;
  m_fields << field;
  for (auto& r : m_rows) r << QVariant();
  if (!m_backup.isEmpty()) m_backup << QVariant();
  return m_fields.size() - 1;
}

bool TDefTableModel::fieldExists(const QString& field) const { return fieldIndex(field) >= 0; }

// Hidden fields give -1, so dataChanged is emitted only for shown cells.
int TDefTableModel::modelColumnOfField(const QString& field) const {
  for (int c = 0; c < m_visible.size(); ++c) {
    if (m_def.columns[m_visible[c]].field.compare(field, Qt::CaseInsensitive) == 0) return c;
  }
  return -1;
}

QVariant TDefTableModel::value(int row, const QString& field) const {
  const int i = fieldIndex(field);
  if (row < 0 || row >= static_cast<int>(m_rows.size()) || i < 0) return QVariant();
  return m_rows[row][i];
}

bool TDefTableModel::setValue(int row, const QString& field, const QVariant& v) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return false;
  // Setting a value starts an edit of that row. This may post another pending row, and fails if
  // that post fails. The field must already exist, because it is not added here.
  if (m_editRow != row && !edit(row)) return false;
  const int i = fieldIndex(field);
  if (i < 0) return false;
  m_rows[row][i] = v;
  const int c = modelColumnOfField(field);
  if (c >= 0) emit dataChanged(index(row, c), index(row, c));
  return true;
}

QVariantMap TDefTableModel::rowValues(int row) const {
  QVariantMap m;
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return m;
  for (int i = 0; i < m_fields.size(); ++i) m.insert(m_fields[i], m_rows[row][i]);
  return m;
}

bool TDefTableModel::edit(int row) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return false;
  return beginEdit(row).ok();
}

TResult TDefTableModel::beginEdit(int row) {
  // Moving to another row posts the pending one first. If that fails the edit stays where it was.
  // The backup lets cancel restore this row.
  if (m_editRow == row) return {};
  if (m_editRow >= 0) {
    if (TResult r = post(); !r) return r;
  }
  m_editRow = row;
  m_inserting = false;
  m_backup = m_rows[row];
  return {};
}

// The new row is appended at the end with all values null. Its backup is empty because cancel
// removes an inserted row instead of restoring it.
TResult TDefTableModel::insertNew(int* newRow) {
  if (newRow) *newRow = -1;
  if (m_editRow >= 0) {
    if (TResult r = post(); !r) return r;
  }
  QVariantList row;
  for (int i = 0; i < m_fields.size(); ++i) row << QVariant();
  const int r = static_cast<int>(m_rows.size());
  beginInsertRows(QModelIndex(), r, r);
  m_rows.push_back(row);
  endInsertRows();
  m_editRow = r;
  m_inserting = true;
  m_backup.clear();

  // A read-only id takes the table's next identity.
  const int idCol = m_def.indexOfField(QStringLiteral("id"));
  if (idCol >= 0 && m_def.columns[idCol].readOnly) {
    // The generator table is preferred over the table itself.
    const QString table = m_def.genTable().isEmpty() ? m_def.table() : m_def.genTable();
    if (!table.isEmpty()) {
      const qint64 next = NewRowId(*m_conn, table);
      // A negative result leaves id null, and post may then take it from lastInsertId.
      if (next >= 0) m_rows[r][ensureField(QStringLiteral("id"))] = next;
    }
  }
  // Each writable plain column gets its definition default, then the opener's parent value
  // overrides it. A column with default "0" and parentField "obj" under opener {obj: 5} starts at
  // 5.
  for (const TColumnDef& c : m_def.columns) {
    if (!c.plainField() || c.readOnly || c.field.isEmpty()) continue;
    const int f = ensureField(c.field);
    if (!c.defaultValue.isEmpty()) m_rows[r][f] = c.defaultValue;
    if (!c.parentField.isEmpty() && !c.parentValue.isNull()) m_rows[r][f] = c.parentValue;
  }
  emit dataChanged(index(r, 0), index(r, columnCount() - 1));
  if (newRow) *newRow = r;
  return {};
}

TSqlParams TDefTableModel::paramsForRow(int row) const {
  TSqlParams p = m_selectParams;
  for (const TColumnDef& c : m_def.columns) {
    // Every definition field is bound, as null by default. Select parameters not named by a field
    // keep their values, and the row's own values overwrite same-named entries.
    if (!c.field.isEmpty() && !p.contains(c.field)) p.insert(c.field, QVariant());
  }
  if (row >= 0 && row < static_cast<int>(m_rows.size())) {
    for (int i = 0; i < m_fields.size(); ++i) {
      const QVariant& v = m_rows[row][i];
      // An empty text in a cell means "no value".
      p.insert(m_fields[i], v.typeId() == QMetaType::QString && v.toString().isEmpty() ? QVariant() : v);
    }
  }
  return p;
}

TResult TDefTableModel::refreshRow(int row) {
  // Without a refresh text the row stays as it was written.
  if (m_q.refresh.isEmpty()) return {};
  TSqlParams p = paramsForRow(row);
  for (const QString& name : SqlParamNames(m_q.refresh)) {
    if (!p.contains(name)) p.insert(name, QVariant());
  }
  TIterator it;
  if (!m_conn->open(m_q.refresh, p, &it)) return dbFailure(*m_conn, "refreshRow");
  // With no row returned, the row is left unchanged and this counts as success.
  if (!it.result() || it.result()->rows.empty()) return {};
  const auto& cols = it.result()->columns;
  const auto& src = it.result()->rows.front();
  // Columns the refresh returns beyond the select's are added to all rows.
  for (int i = 0; i < cols.size(); ++i) m_rows[row][ensureField(cols[i])] = cellValue(src[i]);
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  return {};
}

TResult TDefTableModel::post() {
  if (m_editRow < 0) return {};
  const int row = m_editRow;
  const QString sql = m_inserting ? m_q.insert : m_q.update;
  if (sql.isEmpty())
    return TResult::Fail(m_def.name, QStringLiteral("Для таблицы %1 не задан запрос записи").arg(m_def.name));
  TSqlParams p = paramsForRow(row);
  for (const QString& name : SqlParamNames(sql)) {
    if (!p.contains(name)) p.insert(name, QVariant());
  }
  std::unique_ptr<TDBTransaction> together;
  // The transaction is started only when afterWrite must join the write and no outer transaction
  // is open. An outer one is left to whoever opened it.
  if (afterWrite && !m_conn->inTransaction()) {
    together = std::make_unique<TDBTransaction>(*m_conn);
    if (!together->started()) return dbFailure(*m_conn, "post");
  }
  // On this or any later failure the row stays in edit, so the caller can retry or cancel.
  if (!m_conn->exec(sql, p)) return dbFailure(*m_conn, "post");
  // An inserted row without an id takes the connection's last insert id when it is positive.
  if (m_inserting && value(row, QStringLiteral("id")).isNull()) {
    const qint64 id = m_conn->lastInsertId();
    if (id > 0) m_rows[row][ensureField(QStringLiteral("id"))] = id;
  }
  if (afterWrite) {
    QVariantMap before;
    // For updates afterWrite gets the pre-edit values keyed by field, and for inserts it gets an
    // empty map.
    if (!m_inserting)
      for (int i = 0; i < m_fields.size() && i < m_backup.size(); ++i) before.insert(m_fields[i], m_backup[i]);
    if (TResult r = afterWrite(row, m_inserting, before); !r) return r;
    if (together && !together->commit()) return dbFailure(*m_conn, "post");
  }
  // The edit is closed before the reread, so a failing refresh is returned while the row is no
  // longer pending. posted is emitted either way.
  m_editRow = -1;
  m_inserting = false;
  m_backup.clear();
  TResult refreshed = refreshRow(row);
  emit posted(row);
  return refreshed;
}

void TDefTableModel::cancel() {
  if (m_editRow < 0) return;
  const int row = m_editRow;
  m_editRow = -1;
  if (m_inserting) {
    m_inserting = false;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    return;
  }
  // The backup is restored only when it matches the row in length.
  if (m_backup.size() == m_rows[row].size()) m_rows[row] = m_backup;
  m_backup.clear();
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

TResult TDefTableModel::removeAt(int row) {
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return {};
  // An inserted row that was never written is just dropped, without touching the database.
  if (m_editRow == row && m_inserting) {
    cancel();
    return {};
  }
  if (m_q.remove.isEmpty())
    return TResult::Fail(m_def.name, QStringLiteral("Для таблицы %1 не задан запрос удаления").arg(m_def.name));
  TSqlParams p = paramsForRow(row);
  for (const QString& name : SqlParamNames(m_q.remove)) {
    if (!p.contains(name)) p.insert(name, QVariant());
  }
  if (!m_conn->exec(m_q.remove, p)) return dbFailure(*m_conn, "removeAt");
  // Removing the edited row discards its pending edit.
  if (m_editRow == row) m_editRow = -1;
  beginRemoveRows(QModelIndex(), row, row);
  m_rows.erase(m_rows.begin() + row);
  endRemoveRows();
  return {};
}

bool TDefTableModel::acceptsDrops() const {
  for (const TColumnDef& c : m_def.columns) {
    // Drops are accepted when any column names a dragField.
    if (!c.dragField.isEmpty()) return true;
  }
  return false;
}

TResult TDefTableModel::insertDropped(const QVariantMap& dropped) {
  if (!acceptsDrops()) return {};
  int r = -1;
  if (TResult inserted = insertNew(&r); !inserted) return inserted;
  for (const TColumnDef& c : m_def.columns) {
    if (c.dragField.isEmpty() || c.field.isEmpty()) continue;
    for (auto it = dropped.begin(); it != dropped.end(); ++it) {
      // Each dropped value whose key matches a column's dragField, ignoring case, goes into that
      // column's field.
      if (it.key().compare(c.dragField, Qt::CaseInsensitive) == 0) m_rows[r][ensureField(c.field)] = it.value();
    }
  }
  TResult posted = post();
  // A failed write cancels the insert, so the half-filled row disappears.
  if (!posted) cancel();
  return posted;
}

TResult TDefTableModel::sortByColumn(int modelColumn) {
  if (modelColumn < 0 || modelColumn >= m_visible.size()) return {};
  const TColumnDef& c = columnDef(modelColumn);
  if (!c.sortable) return {};
  // Only a sortable visible column whose field ReorderSelect can put into the select text triggers
  // a reopen. A pending edit is posted first so the reopen does not lose it.
  if (!ReorderSelect(&m_q.select, c.field)) return {};
  if (m_editRow >= 0) {
    if (TResult r = post(); !r) return r;
  }
  return open();
}

TResult TDefTableModel::lookupLevel(const QString& table, const QString& field, const QString& order,
                                    qint64 owner, int depth, QSet<qint64>* seen,
                                    QList<TLookupItem>* out) {
  static const QStringList kBase = {QStringLiteral("id"), QStringLiteral("picture"), QStringLiteral("xcount")};
  // The caption field is appended unless it is already one of the base columns.
  QString sql = kBase.contains(field.toLower())
                    ? QStringLiteral("select id,picture,xcount from ") + table
                    : QStringLiteral("select id,picture,xcount,") + field + QStringLiteral(" from ") + table;
  // The lookup lists the children of owner, and a row owning itself is excluded.
  sql += QStringLiteral(" where (owner<>id)and(owner=:id) ") + order;
  TIterator it;
  if (!m_conn->open(sql, {{QStringLiteral("id"), owner}}, &it)) return dbFailure(*m_conn, "lookupItems");
  // No children means success with nothing appended.
  if (!it.next()) return {};
  do {
    TLookupItem item;
    item.id = it.getInt64(QStringLiteral("id"));
    item.picture = it.getInt(QStringLiteral("picture"), -1);
    item.caption = it.getString(field);
    // A broken tree (a row that is its own ancestor) must not recurse forever.
    if (it.getInt(QStringLiteral("xcount")) != 0 && depth < kMaxLookupDepth && !seen->contains(item.id)) {
      seen->insert(item.id);
      if (TResult r = lookupLevel(table, field, order, item.id, depth + 1, seen, &item.children); !r)
        return r;
    }
    out->append(item);
  } while (it.next());
  return {};
}

TResult TDefTableModel::lookupItems(int row, int modelColumn, QList<TLookupItem>* out) {
  out->clear();
  if (modelColumn < 0 || modelColumn >= m_visible.size()) return {};
  const TColumnDef& c = columnDef(modelColumn);
  if (c.lookup.isEmpty()) return {};
  // Statement lookups begin with a remove entry with id -1 and a separator. fillLookupGroup treats
  // -1 as clearing the group.
  if (c.lookupIsStatement()) {
    TLookupItem remove;
    remove.caption = QStringLiteral("Удалить значение");
    remove.picture = 37;
    remove.id = -1;
    out->append(remove);
    TLookupItem sep;
    sep.separator = true;
    out->append(sep);
    const QString sql = c.lookupStatement();
    TSqlParams p = paramsForRow(row);
    for (const QString& name : SqlParamNames(sql)) {
      if (!p.contains(name)) p.insert(name, QVariant());
    }
    TIterator it;
    if (!m_conn->open(sql, p, &it)) return dbFailure(*m_conn, "lookupItems");
    if (!it.next()) return {};
    do {
      TLookupItem item;
      item.caption = it.getString(c.lookupField);
      item.picture = it.getInt(QStringLiteral("picture"), -1);
      item.id = it.getInt64(QStringLiteral("id"));
      out->append(item);
    } while (it.next());
    return {};
  }
  TTableDef ref;
  if (TResult r = LoadTableDef(m_optionsDir, c.lookup, &ref); !r) return r;
  const QString table = ref.table();
  if (table.isEmpty())
    return TResult::Fail(c.lookup, QStringLiteral("В описании %1 не задана таблица").arg(c.lookup));
  // The starting owner id depends on the referenced table name, and any other table starts at 0.
  const qint64 root = table.compare(QLatin1String("suser"), Qt::CaseInsensitive) == 0   ? 1
                      : table.compare(QLatin1String("objgr"), Qt::CaseInsensitive) == 0 ? -1
                                                                                        : 0;
  QSet<qint64> seen;
  return lookupLevel(table, c.lookupField, ref.order(), root, 0, &seen, out);
}

TResult TDefTableModel::fillLookupGroup(int row, int modelColumn, qint64 chosen) {
  if (modelColumn < 0 || modelColumn >= m_visible.size()) return {};
  if (row < 0 || row >= static_cast<int>(m_rows.size())) return {};
  const TColumnDef& focused = columnDef(modelColumn);
  const int group = focused.lookupGroup;
  QList<const TColumnDef*> members;
  for (const TColumnDef& c : m_def.columns) {
    // Members are plain columns sharing the focused column's lookup group whose field exists in
    // the rows.
    if (c.lookupGroup == group && c.plainField() && !c.field.isEmpty() && fieldExists(c.field)) members << &c;
  }

  QVariantMap source;  // the looked-up row
  if (chosen != -1) {
    TIterator it;
    if (focused.lookupIsStatement()) {
      const QString sql = focused.lookupStatement();
      TSqlParams p = paramsForRow(row);
      for (const QString& name : SqlParamNames(sql)) {
        if (!p.contains(name)) p.insert(name, QVariant());
      }
      if (!m_conn->open(sql, p, &it)) return dbFailure(*m_conn, "fillLookupGroup");
    } else {
      TTableDef ref;
      if (TResult r = LoadTableDef(m_optionsDir, focused.lookup, &ref); !r) return r;
      if (!m_conn->open(QStringLiteral("select * from ") + ref.table() +
                            QStringLiteral(" where (owner<>id)and(id=:id) "),
                        {{QStringLiteral("id"), chosen}}, &it))
        return dbFailure(*m_conn, "fillLookupGroup");
    }
    if (!it.result()) return {};
    const TDBResult& res = *it.result();
    const int idCol = res.columnIndex(QStringLiteral("id"));
    bool found = false;
    for (const auto& r : res.rows) {
      if (idCol >= 0 && r[idCol] && QString::fromUtf8(*r[idCol]).toLongLong() == chosen) {
        // Column names are lower-cased so that members match by lookupField regardless of case.
        // With chosen 12, a member with lookupField "Name" reads source["name"] from the row whose
        // id is 12.
        for (int i = 0; i < res.columns.size(); ++i) source.insert(res.columns[i].toLower(), cellValue(r[i]));
        found = true;
        break;
      }
    }
    // Without a result or a matching id, no edit is started.
    if (!found) return {};  // nothing changes
  }
  // A pending edit of another row that cannot be posted keeps this one from starting.
  if (TResult r = beginEdit(row); !r) return r;
  for (const TColumnDef* c : members) {
    // With -1 every member is cleared, and otherwise each takes its value from the looked-up row.
    setValue(row, c->field, chosen == -1 ? QVariant() : source.value(c->lookupField.toLower()));
  }
  // All members are written in one post.
  return post();
}

QString TDefTableModel::displayText(int row, int modelColumn) const {
  if (modelColumn < 0 || modelColumn >= m_visible.size()) return QString();
  return GridDisplayValue(value(row, columnDef(modelColumn).field)).toString();
}

int TDefTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TDefTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_visible.size();
}

// An unknown colour name gives no background, so the view's default background is used.
QVariant TDefTableModel::columnColor(const QString& name) {
  if (name == QLatin1String("clInfoBk")) return QColor(255, 255, 225);
  if (name == QLatin1String("clAqua")) return QColor(0, 255, 255);
  if (name == QLatin1String("clSilver")) return QColor(192, 192, 192);
  if (name == QLatin1String("cl3DLight")) return QColor(227, 227, 227);
  if (name == QLatin1String("clLime")) return QColor(0, 255, 0);
  return QVariant();
}

QVariant TDefTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() >= m_visible.size()) return QVariant();
  const TColumnDef& c = columnDef(index.column());
  switch (role) {
    case Qt::DisplayRole:
      return GridDisplayValue(value(index.row(), c.field));
    case Qt::EditRole:
      return value(index.row(), c.field);
    case Qt::TextAlignmentRole:
      return int((c.align == TColumnAlign::Left     ? Qt::AlignLeft
                  : c.align == TColumnAlign::Center ? Qt::AlignHCenter
                                                    : Qt::AlignRight) |
                 Qt::AlignVCenter);
    case Qt::BackgroundRole:
      return columnColor(c.color);
    default:
      return QVariant();
  }
}

// The field is added first, so a column the select did not return can still be edited through
// setValue.
bool TDefTableModel::setData(const QModelIndex& index, const QVariant& v, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  const TColumnDef& c = columnDef(index.column());
  if (c.readOnly) return false;
  ensureField(c.field);
  return setValue(index.row(), c.field, v);
}

Qt::ItemFlags TDefTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (!columnDef(index.column()).readOnly) f |= Qt::ItemIsEditable;
  return f;
}

// Visible columns show their definition titles, and everything else goes to the default.
QVariant TDefTableModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= m_visible.size())
    return QAbstractTableModel::headerData(section, o, role);
  return columnDef(section).title;
}
