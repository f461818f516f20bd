/*
 * Turns Firebird DSQL calls into rows of text cells. prepare() describes a statement's output
 * columns into an XSQLDA and binds each column to a slot of one shared buffer plus a null
 * indicator. execute() runs the statement; a procedure with outputs gets its single answer in that
 * call. fetch() pulls rows, and cell() converts each bound column to its text form, reading blobs
 * segment by segment. TFbStatus carries each call's status vector and renders it as a message.
 * TFirebirdCursor wraps one prepared and executed statement to hand out batches, freeing it after
 * the last row.
 */
#include "shared/db/firebirdstatement.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "shared/text/cp1251.h"

namespace {

// Character set id kept in the low byte of a text column's sqlsubtype; texts in it are binary and
// pass through unconverted.
constexpr int kOctetsCharset = 1;

// UTF-8 form of every cp1251 byte, built once: texts of a big table are converted byte by byte
// without a detour through QString.
const std::array<QByteArray, 256>& cp1251ToUtf8() {
  // A function-local static, so the table is built on first use, and the language guarantees that
  // this happens once even when several threads reach it.
  static const std::array<QByteArray, 256> table = [] {
    std::array<QByteArray, 256> t;
    for (int b = 0; b < 256; ++b) t[b] = cp1251::decode(QByteArray(1, static_cast<char>(b))).toUtf8();
    return t;
  }();
  return table;
}

QByteArray utf8FromCp1251(const char* data, qsizetype size) {
  const auto& table = cp1251ToUtf8();
  QByteArray out;
  // Reserves one and a half times the input. A byte below 0x80 stays one byte, and an upper cp1251
  // byte becomes two or more UTF-8 bytes, so a mostly ASCII text seldom needs to reallocate.
  out.reserve(size + size / 2);
  for (qsizetype i = 0; i < size; ++i) {
    const auto b = static_cast<unsigned char>(data[i]);
    // ASCII bytes are the same in cp1251 and UTF-8, so the table lookup is skipped for them.
    if (b < 0x80) out.append(static_cast<char>(b));
    else out.append(table[b]);
  }
  return out;
}

// An integer with the column's decimal scale as an exact decimal text ("-12.50" for -1250, -2).
QByteArray scaledInteger(qint64 value, int scale) {
  char digits[32];
  auto r = std::to_chars(digits, digits + sizeof digits, value);
  if (scale >= 0) {
    QByteArray out(digits, r.ptr - digits);
    // A positive scale multiplies by a power of ten: 12 at scale 2 is "1200". Zero stays "0"
    // rather than "000".
    if (value != 0) out.append(scale, '0');
    return out;
  }
  const bool negative = value < 0;
  // The sign is set aside so that the zero padding and the point go among the digits alone.
  QByteArray magnitude(digits + (negative ? 1 : 0), r.ptr - digits - (negative ? 1 : 0));
  const int places = -scale;
  // Pads so that at least one digit stays before the point: 5 at scale -3 becomes "0005", and the
  // point then gives "0.005".
  if (magnitude.size() <= places) magnitude.prepend(QByteArray(places - magnitude.size() + 1, '0'));
  magnitude.insert(magnitude.size() - places, '.');
  if (negative) magnitude.prepend('-');
  return magnitude;
}

// std::to_chars with no format or precision writes the shortest text that reads back as the same
// value.
template <typename T>
QByteArray shortest(T value) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value);
  return QByteArray(buf, r.ptr - buf);
}

// v must be 0 to 99; no check is made.
void put2(char* p, int v) {
  p[0] = static_cast<char>('0' + v / 10);
  p[1] = static_cast<char>('0' + v % 10);
}

// "yyyy-MM-dd" into p (10 characters).
void putDate(char* p, const tm& t) {
  // tm_year counts from 1900.
  const int year = t.tm_year + 1900;
  if (year >= 0 && year <= 9999) {
    // The year goes out as two zero-padded pairs, so it always fills four characters.
    put2(p, year / 100);
    put2(p + 2, year % 100);
  } else {
    std::memcpy(p, "????", 4);  // the engine keeps years 1-9999; anything else reads as no date
  }
  p[4] = '-';
  put2(p + 5, t.tm_mon + 1);
  p[7] = '-';
  put2(p + 8, t.tm_mday);
}

// "HH:mm:ss" and ".ffff" when there are fractions into p; the length written.
int putTime(char* p, const tm& t, unsigned fraction) {
  put2(p, t.tm_hour);
  p[2] = ':';
  put2(p + 3, t.tm_min);
  p[5] = ':';
  put2(p + 6, t.tm_sec);
  // The fraction is in the engine's units of 1/10000 second and is written as four digits: 1234
  // gives ".1234", and 50 gives ".0050".
  if (fraction == 0) return 8;
  p[8] = '.';
  put2(p + 9, static_cast<int>(fraction / 100 % 100));
  put2(p + 11, static_cast<int>(fraction % 100));
  return 13;
}

// Rounds n up to a multiple of a: 13 with 8 gives 16, and 16 stays 16.
int alignUp(int n, int a) { return (n + a - 1) / a * a; }

// A view over the vector's bytes; the pointer goes stale whenever the vector is reassigned.
XSQLDA* sqlda(std::vector<char>& storage) { return reinterpret_cast<XSQLDA*>(storage.data()); }
const XSQLDA* sqlda(const std::vector<char>& storage) { return reinterpret_cast<const XSQLDA*>(storage.data()); }

// Zeroed space for n XSQLVARs. The version and sqln must be set before the engine fills the
// descriptor.
void allocSqlda(std::vector<char>& storage, int n) {
  storage.assign(XSQLDA_LENGTH(n), 0);
  sqlda(storage)->version = SQLDA_VERSION1;
  sqlda(storage)->sqln = static_cast<ISC_SHORT>(n);
}

}  // namespace

// A message set by this code wins. Otherwise fb_interpret reads one message per call, advancing p
// through the vector until it returns 0. The numeric code is the last resort.
QString TFbStatus::text() const {
  if (!failed()) return {};
  if (!message.isEmpty()) return message;
  QString out;
  const ISC_STATUS* p = vector;
  char buf[1024];
  while (fb_interpret(buf, sizeof buf, &p) > 0) {
    if (!out.isEmpty()) out += QLatin1Char(' ');
    out += QString::fromLocal8Bit(buf);
  }
  if (out.isEmpty()) out = QStringLiteral("Firebird error %1").arg(vector[1]);
  return out;
}

// Network and shutdown codes count as a lost link; every other failure leaves the connection
// usable.
bool TFbStatus::linkLost() const {
  switch (code()) {
    case isc_network_error: case isc_net_read_err: case isc_net_write_err: case isc_conn_lost:
    case isc_lost_db_connection: case isc_att_shutdown: case isc_shutdown:
      return true;
    default:
      return false;
  }
}

// The handles are held by pointer, not copied, so each call uses whatever attachment and
// transaction the owner holds at that moment.
TFbStatement::TFbStatement(isc_db_handle* db, isc_tr_handle* tr, int dialect, bool rawTexts)
    : m_db(db), m_tr(tr), m_dialect(dialect), m_rawTexts(rawTexts) {}

TFbStatement::~TFbStatement() { free(); }

// The drop's status is thrown away. Zeroing the handle makes a second free() or the destructor do
// nothing.
void TFbStatement::free() {
  if (m_stmt) {
    TFbStatus s;
    isc_dsql_free_statement(s.vector, &m_stmt, DSQL_drop);
    m_stmt = 0;
  }
}

// Releases any earlier statement first, so one object can be prepared again and again.
bool TFbStatement::prepare(const QByteArray& sql, TFbStatus* status) {
  free();
  m_executed = false;
  if (isc_dsql_allocate_statement(status->vector, m_db, &m_stmt)) return false;
  // A first guess of 16 columns; after prepare, sqld tells the real count.
  allocSqlda(m_sqlda, 16);
  // The length is given whenever it fits, so that the whole text is the statement (0 would read
  // it up to a NUL).
  const unsigned short length = sql.size() <= 0xFFFF ? static_cast<unsigned short>(sql.size()) : 0;
  if (isc_dsql_prepare(status->vector, m_tr, &m_stmt, length, sql.constData(),
                       static_cast<unsigned short>(m_dialect), sqlda(m_sqlda)))
    return false;
  const int n = sqlda(m_sqlda)->sqld;
  // More columns than the descriptor holds: prepare filled only part of it, so the statement is
  // described again into one of the right size.
  if (n > sqlda(m_sqlda)->sqln) {
    allocSqlda(m_sqlda, n);
    if (isc_dsql_describe(status->vector, &m_stmt, SQLDA_VERSION1, sqlda(m_sqlda))) return false;
  }
  char item = isc_info_sql_stmt_type;
  char answer[16] = {};
  if (isc_dsql_sql_info(status->vector, &m_stmt, 1, &item, sizeof answer, answer)) return false;
  // The answer is the item byte, a two-byte little-endian length, then a value of that length. Any
  // other first byte leaves the type 0, which is neither a select nor a procedure, so execute()
  // runs the statement plainly and returnsRows() is false.
  m_type = answer[0] == isc_info_sql_stmt_type ? isc_vax_integer(answer + 3, static_cast<short>(isc_vax_integer(answer + 1, 2))) : 0;

  // One buffer for every output column, each at an 8-byte boundary.
  int size = 0;
  XSQLDA* out = sqlda(m_sqlda);
  std::vector<int> offsets(n);
  for (int i = 0; i < n; ++i) {
    XSQLVAR& v = out->sqlvar[i];
    size = alignUp(size, 8);
    offsets[i] = size;
    // A VARCHAR carries a two-byte length before its sqllen bytes. For an INTEGER then a
    // VARCHAR(10): offsets 0 and 8, and the size comes to 8 + 12 = 20.
    size += v.sqllen + ((v.sqltype & ~1) == SQL_VARYING ? 2 : 0);
  }
  m_buffer.assign(static_cast<size_t>(size) + 8, 0);
  m_nulls.assign(n, 0);
  // The engine writes fetched values through these pointers, so m_buffer and m_nulls must not be
  // reassigned until the next prepare.
  for (int i = 0; i < n; ++i) {
    out->sqlvar[i].sqldata = m_buffer.data() + offsets[i];
    out->sqlvar[i].sqlind = &m_nulls[i];
  }
  return true;
}

bool TFbStatement::execute(TFbStatus* status) {
  // A procedure with outputs answers at once through execute2 into the output descriptor and opens
  // no cursor. fetch() then hands out that one row.
  if (m_type == isc_info_sql_stmt_exec_procedure && sqlda(m_sqlda)->sqld > 0) {
    if (isc_dsql_execute2(status->vector, m_tr, &m_stmt, SQLDA_VERSION1, nullptr, sqlda(m_sqlda))) return false;
    m_procedureRowPending = true;
    m_procedureRows = 1;
  } else if (isc_dsql_execute(status->vector, m_tr, &m_stmt, SQLDA_VERSION1, nullptr)) {
    return false;
  }
  m_executed = true;
  return true;
}

QStringList TFbStatement::columns() const {
  QStringList names;
  const XSQLDA* out = sqlda(m_sqlda);
  for (int i = 0; i < out->sqld; ++i) {
    const XSQLVAR& v = out->sqlvar[i];
    // Column names use the alias, so "select a as b" gives "b".
    names << QString::fromUtf8(v.aliasname, v.aliasname_length);
  }
  return names;
}

qint64 TFbStatement::affected() const {
  // For a procedure: 1 after an execute with outputs, 0 otherwise.
  if (m_type == isc_info_sql_stmt_exec_procedure) return m_procedureRows;
  if (!m_stmt) return 0;
  TFbStatus status;
  char item = isc_info_sql_records;
  char answer[64] = {};
  if (isc_dsql_sql_info(status.vector, const_cast<isc_stmt_handle*>(&m_stmt), 1, &item, sizeof answer, answer) ||
      answer[0] != isc_info_sql_records)
    return 0;
  qint64 total = 0;
  const char* p = answer + 3;
  const char* end = answer + sizeof answer;
  // Each record is a kind byte, a two-byte length and a count. Insert, update and delete counts
  // are summed and select counts skipped. A length running past the answer ends the walk with the
  // total so far.
  while (p < end && *p != isc_info_end) {
    const char kind = *p++;
    const short len = static_cast<short>(isc_vax_integer(p, 2));
    p += 2;
    if (len < 0 || p + len > end) break;
    const qint64 count = isc_vax_integer(p, len);
    if (kind == isc_info_req_insert_count || kind == isc_info_req_update_count ||
        kind == isc_info_req_delete_count)
      total += count;
    p += len;
  }
  return total;
}

bool TFbStatement::fetch(int maxRows, TDBResult* into, bool* done, TFbStatus* status) {
  *done = false;
  XSQLDA* out = sqlda(m_sqlda);
  const int n = out->sqld;
  int taken = 0;
  // maxRows of 0 or below reads to the end. When it fails, rows already appended stay in into.
  while (maxRows <= 0 || taken < maxRows) {
    if (m_type == isc_info_sql_stmt_exec_procedure) {
      if (!m_procedureRowPending) {
        *done = true;
        return true;
      }
      m_procedureRowPending = false;
    } else {
      const ISC_STATUS rc = isc_dsql_fetch(status->vector, &m_stmt, SQLDA_VERSION1, out);
      // Status 100 is the engine's end-of-cursor signal, not a failure.
      if (rc == 100) {
        *done = true;
        return true;
      }
      if (rc != 0) return false;
    }
    std::vector<std::optional<QByteArray>> row(n);
    for (int i = 0; i < n; ++i)
      if (!cell(out->sqlvar[i], &row[i], status)) return false;
    into->rows.push_back(std::move(row));
    ++taken;
  }
  return true;
}

bool TFbStatement::cell(const XSQLVAR& v, std::optional<QByteArray>* out, TFbStatus* status) {
  // The low bit of sqltype marks a nullable column, and a negative indicator marks NULL in this
  // row.
  if ((v.sqltype & 1) && *v.sqlind < 0) {
    out->reset();
    return true;
  }
  const char* data = v.sqldata;
  const int scale = v.sqlscale;
  switch (v.sqltype & ~1) {
    case SQL_TEXT:
    case SQL_VARYING: {
      const bool varying = (v.sqltype & ~1) == SQL_VARYING;
      const qsizetype len = varying ? static_cast<qsizetype>(static_cast<unsigned short>(isc_vax_integer(data, 2))) : v.sqllen;
      const char* text = varying ? data + 2 : data;
      // Binary texts keep their bytes; CHAR columns keep their trailing pad as well.
      if ((v.sqlsubtype & 0xFF) == kOctetsCharset || m_rawTexts) *out = QByteArray(text, len);
      else *out = utf8FromCp1251(text, len);
      return true;
    }
    case SQL_SHORT: {
      ISC_SHORT x;
      std::memcpy(&x, data, sizeof x);
      *out = scaledInteger(x, scale);
      return true;
    }
    case SQL_LONG: {
      ISC_LONG x;
      std::memcpy(&x, data, sizeof x);
      *out = scaledInteger(x, scale);
      return true;
    }
    case SQL_INT64: {
      ISC_INT64 x;
      std::memcpy(&x, data, sizeof x);
      *out = scaledInteger(x, scale);
      return true;
    }
    case SQL_FLOAT: {
      float x;
      std::memcpy(&x, data, sizeof x);
      *out = shortest(x);
      return true;
    }
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
      double x;
      std::memcpy(&x, data, sizeof x);
      // Fixed notation with as many places as the scale: 12.5 at scale -2 gives "12.50".
      // Infinities and NaN take the shortest form.
      if (scale < 0 && std::isfinite(x)) {
        // A dialect 1 NUMERIC kept as a double: its declared decimal places.
        char buf[400];
        const int len = std::snprintf(buf, sizeof buf, "%.*f", -scale, x);
        *out = QByteArray(buf, len);
      } else {
        *out = shortest(x);
      }
      return true;
    }
    case SQL_TIMESTAMP: {
      ISC_TIMESTAMP x;
      std::memcpy(&x, data, sizeof x);
      tm t{};
      isc_decode_timestamp(&x, &t);
      char buf[32];
      putDate(buf, t);
      buf[10] = ' ';
      *out = QByteArray(buf, 11 + putTime(buf + 11, t, x.timestamp_time % 10000));
      return true;
    }
    case SQL_TYPE_DATE: {
      ISC_DATE x;
      std::memcpy(&x, data, sizeof x);
      tm t{};
      isc_decode_sql_date(&x, &t);
      char buf[16];
      putDate(buf, t);
      *out = QByteArray(buf, 10);
      return true;
    }
    case SQL_TYPE_TIME: {
      ISC_TIME x;
      std::memcpy(&x, data, sizeof x);
      tm t{};
      isc_decode_sql_time(&x, &t);
      char buf[16];
      *out = QByteArray(buf, putTime(buf, t, x % 10000));
      return true;
    }
    case SQL_BOOLEAN:
      *out = QByteArray(*data ? "1" : "0");
      return true;
    case SQL_NULL:
      out->reset();
      return true;
    case SQL_BLOB: {
      ISC_QUAD id;
      std::memcpy(&id, data, sizeof id);
      QByteArray bytes;
      // Subtype 1 marks a text blob, which is converted like other texts; any other subtype is
      // handed on as bytes.
      if (!readBlob(id, v.sqlsubtype == 1, &bytes, status)) return false;
      *out = std::move(bytes);
      return true;
    }
    default:
      // Arrays and types of later engines: say so rather than hand on something wrong.
      status->message = QStringLiteral("Column %1 has a type this reader does not know (%2)")
                             .arg(QString::fromUtf8(v.sqlname, v.sqlname_length))
                             .arg(v.sqltype & ~1);
      return false;
  }
}

bool TFbStatement::readBlob(const ISC_QUAD& id, bool text, QByteArray* out, TFbStatus* status) {
  isc_blob_handle blob = 0;
  // A copy, because the library call takes a non-const id.
  ISC_QUAD blobId = id;
  if (isc_open_blob2(status->vector, m_db, m_tr, &blob, &blobId, 0, nullptr)) return false;
  QByteArray raw;
  char segment[32768];
  for (;;) {
    unsigned short got = 0;
    const ISC_STATUS rc = isc_get_segment(status->vector, &blob, &got, sizeof segment, segment);
    // isc_segment means a segment was larger than the buffer: the part read is kept and the rest
    // comes on the next call.
    if (rc == 0 || status->vector[1] == isc_segment) {
      raw.append(segment, got);
      continue;
    }
    if (status->vector[1] == isc_segstr_eof) break;
    // Closed with a separate status so that the read error stays in *status for the caller.
    TFbStatus ignored;
    isc_close_blob(ignored.vector, &blob);
    return false;
  }
  // End of blob left isc_segstr_eof in the vector; without clearing it, the caller would read this
  // success as a failure.
  std::memset(status->vector, 0, sizeof status->vector);
  TFbStatus closing;
  isc_close_blob(closing.vector, &blob);
  *out = (text && !m_rawTexts) ? utf8FromCp1251(raw.constData(), raw.size()) : raw;
  return true;
}

TResult TFirebirdCursor::fetch(int maxRows, TDBResult* rows) {
  rows->rows.clear();
  // Column names are taken once, on the first batch, and kept after that.
  if (rows->columns.isEmpty()) rows->columns = m_statement->columns();
  if (m_done) return {};
  TFbStatus status;
  if (!m_statement->fetch(maxRows, rows, &m_done, &status)) {
    // A failure ends the cursor, so later calls return empty batches without reaching the engine.
    m_lost = status.linkLost();
    m_done = true;
    return TResult::Fail(QStringLiteral("Firebird"), status.text());
  }
  // The statement is dropped as soon as the last row is read, not when the cursor is destroyed.
  if (m_done) m_statement->free();
  return {};
}
