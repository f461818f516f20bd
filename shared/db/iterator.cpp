/*
 * Reads typed values from the current row of a shared, read-only result whose cells are optional
 * raw bytes, with an empty optional standing for SQL NULL. next() and reset() move a row cursor,
 * and the two cell() lookups find one cell of that row. A lookup throws TDBError for an unknown
 * column and returns nullptr when there is no result or the cursor is past the last row. Every
 * typed getter parses the cell's text and returns its default for NULL, for no row, or for text it
 * cannot parse.
 */
#include "shared/db/iterator.h"

// Linear and case-insensitive, and the first match wins; each getter that takes a name rescans the
// column list on every call.
int TDBResult::columnIndex(const QString& name) const {
  for (int i = 0; i < columns.size(); ++i)
    if (columns[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

TIterator::TIterator(std::shared_ptr<const TDBResult> result) : m_result(std::move(result)) {}

int TIterator::Getcount() const { return m_result ? static_cast<int>(m_result->rows.size()) : 0; }

// With two rows, the first next() is true on row 0, the second is true on row 1, and the third is
// false with m_row at 2. Later calls stay at 2 because the increment only happens below the count.
// On an empty result the first call is already false.
bool TIterator::next() {
  if (!m_result) return false;
  if (m_seekFirst) m_seekFirst = false;
  else if (m_row < Getcount()) ++m_row;
  return m_row < Getcount();
}

// The next() after this stays on row 0 instead of moving, so a walk can be repeated from the
// start.
void TIterator::reset() {
  m_row = 0;
  m_seekFirst = true;
}

bool TIterator::hasColumn(const QString& name) const {
  return m_result && m_result->columnIndex(name) >= 0;
}

// The name is resolved before the row is checked, so an unknown name throws even on an empty
// result or after the last row.
const std::optional<QByteArray>* TIterator::cell(const QString& name) const {
  if (!m_result) return nullptr;
  const int col = m_result->columnIndex(name);
  if (col < 0) throw TDBError("Field '" + name.toStdString() + "' not found");
  return cell(col);
}

const std::optional<QByteArray>* TIterator::cell(int column) const {
  // Past the end gives nullptr, which present() treats the same as a NULL cell.
  if (!m_result || m_row >= Getcount()) return nullptr;
  if (column < 0 || column >= m_result->columns.size())
    throw TDBError("Field index " + std::to_string(column) + " out of range");
  return &m_result->rows[static_cast<size_t>(m_row)][static_cast<size_t>(column)];
}

namespace {
// True only for a cell that exists and is not NULL.
bool present(const std::optional<QByteArray>* c) { return c && c->has_value(); }
}  // namespace

QVariant TIterator::get(const QString& name) const {
  const auto* c = cell(name);
  return present(c) ? QVariant(QString::fromUtf8(**c)) : QVariant();
}

// Also true when there is no current row or no result.
bool TIterator::isNull(const QString& name) const { return !present(cell(name)); }

int TIterator::getInt(const QString& name, int aDefault) const {
  return static_cast<int>(getInt64(name, aDefault));
}

qint64 TIterator::getInt64(const QString& name, qint64 aDefault) const {
  const auto* c = cell(name);
  if (!present(c)) return aDefault;
  bool ok = false;
  const qint64 v = (*c)->trimmed().toLongLong(&ok);
  if (ok) return v;
  const double d = (*c)->trimmed().toDouble(&ok);
  return ok ? static_cast<qint64>(d) : aDefault;
}

QString TIterator::getString(const QString& name, const QString& aDefault) const {
  const auto* c = cell(name);
  return present(c) ? QString::fromUtf8(**c) : aDefault;
}

QDateTime TIterator::getDateTime(const QString& name, const QDateTime& aDefault) const {
  const auto* c = cell(name);
  if (!present(c)) return aDefault;
  const QDateTime t = ParseDbDateTime(**c);
  return t.isValid() ? t : aDefault;
}

double TIterator::getFloat(const QString& name, double aDefault) const {
  const auto* c = cell(name);
  if (!present(c)) return aDefault;
  bool ok = false;
  const double v = (*c)->trimmed().toDouble(&ok);
  return ok ? v : aDefault;
}

// Comparison is case-insensitive, so "TRUE" is true. Numeric text is true when it is non-zero: "0"
// and "0.0" are false and "2" is true. Any other text gives aDefault.
bool TIterator::getBool(const QString& name, bool aDefault) const {
  const auto* c = cell(name);
  if (!present(c)) return aDefault;
  const QByteArray v = (*c)->trimmed().toLower();
  if (v == "true") return true;
  if (v == "false") return false;
  bool ok = false;
  const double d = v.toDouble(&ok);
  return ok ? d != 0 : aDefault;
}

// getDateTime is called without a default, so NULL or unparsable text comes back invalid and gets
// aDefault here.
qint64 TIterator::getTimestamp(const QString& name, qint64 aDefault) const {
  const QDateTime t = getDateTime(name);
  return t.isValid() ? t.toSecsSinceEpoch() : aDefault;
}

// The cell is read as hexadecimal text and decoded to bytes.
QByteArray TIterator::getStream(const QString& name) const {
  const auto* c = cell(name);
  return present(c) ? QByteArray::fromHex(**c) : QByteArray();
}

int TIterator::getInt(int column, int aDefault) const {
  return static_cast<int>(getInt64(column, aDefault));
}

qint64 TIterator::getInt64(int column, qint64 aDefault) const {
  const auto* c = cell(column);
  if (!present(c)) return aDefault;
  bool ok = false;
  const qint64 v = (*c)->trimmed().toLongLong(&ok);
  if (ok) return v;
  const double d = (*c)->trimmed().toDouble(&ok);
  return ok ? static_cast<qint64>(d) : aDefault;
}

QString TIterator::getString(int column, const QString& aDefault) const {
  const auto* c = cell(column);
  return present(c) ? QString::fromUtf8(**c) : aDefault;
}

QDateTime TIterator::getDateTime(int column, const QDateTime& aDefault) const {
  const auto* c = cell(column);
  if (!present(c)) return aDefault;
  const QDateTime t = ParseDbDateTime(**c);
  return t.isValid() ? t : aDefault;
}

QDateTime ParseDbDateTime(const QByteArray& text) {
  const QString s = QString::fromLatin1(text.trimmed());
  // A zero date gives an invalid value, so the getters fall back to their defaults.
  if (s.startsWith(QLatin1String("0000-00-00"))) return {};
  QDateTime t = QDateTime::fromString(s.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  // Text that fails the full pattern is tried again as a date alone, at midnight.
  if (!t.isValid()) t = QDateTime(QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
  // A fraction is read only when a '.' follows the seconds. ".5" gives mid "5", which is padded to
  // "500" and adds 500 ms. ".123456" is cut to "123" and adds 123 ms.
  if (t.isValid() && s.size() > 20 && s[19] == QLatin1Char('.'))
    t = t.addMSecs(s.mid(20, 3).leftJustified(3, QLatin1Char('0')).toInt());
  return t;
}
