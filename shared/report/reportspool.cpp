/*
 * Spools rows into a temporary file through an in-memory buffer and reads them back. write appends
 * length-prefixed values to the buffer and sends the buffer to the file once it reaches a chunk.
 * rewind writes out what is left, switches to reading and seeks to the start. read parses each
 * value in turn, refilling the buffer with fill as needed. The first failure is kept in m_error
 * and later ones do not replace it.
 */
#include "shared/report/reportspool.h"

#include <QDir>
#include <QtEndian>
#include <cstring>

namespace {
// Buffer size at which written rows go to the file, and the least amount read from the file at a
// time.
constexpr qsizetype kChunk = 1 << 20;
}

bool TReportRowSpool::fail(const QString& what) {
  if (m_error.isEmpty()) m_error = what + QStringLiteral(": ") + m_file.errorString();
  return false;
}

bool TReportRowSpool::open() {
  m_file.setFileTemplate(QDir::tempPath() + QStringLiteral("/report-rows-XXXXXX"));
  if (!m_file.open()) return fail(QStringLiteral("cannot make a temporary file for the report's rows"));
  // Leaves room for a full chunk plus the row that takes the buffer past it, when rows are short.
  m_buffer.reserve(kChunk + 1024);
  return true;
}

// Each row: for each value its length as 32 bits little-endian (-1 for NULL), then its bytes.
bool TReportRowSpool::write(const TDBRow& row) {
  if (!m_writing) return fail(QStringLiteral("the report's rows are being read"));
  for (const auto& v : row) {
    // Lengths are stored as qint32, so each value must be shorter than 2^31 bytes.
    const qint32 n = v ? qint32(v->size()) : -1;
    const qint32 le = qToLittleEndian(n);
    m_buffer.append(reinterpret_cast<const char*>(&le), sizeof le);
    if (v) m_buffer.append(*v);
  }
  ++m_rows;
  // The buffer goes to the file only once it reaches kChunk, so the file gets large writes.
  return m_buffer.size() < kChunk || flush();
}

bool TReportRowSpool::flush() {
  if (!m_buffer.isEmpty() && m_file.write(m_buffer) != m_buffer.size())
    return fail(QStringLiteral("cannot write the report's rows"));
  m_buffer.clear();
  return true;
}

bool TReportRowSpool::rewind() {
  // Only the first rewind writes; a later rewind just seeks back so the rows can be read again.
  if (m_writing && (!flush() || !m_file.flush())) return fail(QStringLiteral("cannot write the report's rows"));
  m_writing = false;
  m_buffer.clear();
  if (!m_file.seek(0)) return fail(QStringLiteral("cannot read the report's rows"));
  m_pos = 0;
  m_read = 0;
  return true;
}

bool TReportRowSpool::fill(qsizetype need) {
  // Consumed bytes are dropped before reading, so the buffer holds only the unread tail plus at
  // least need bytes; a value longer than kChunk is read in one piece of its full size.
  if (m_buffer.size() - m_pos >= need) return true;
  m_buffer.remove(0, m_pos);
  m_pos = 0;
  while (m_buffer.size() < need) {
    const QByteArray more = m_file.read(qMax(kChunk, need - m_buffer.size()));
    if (more.isEmpty()) return fail(QStringLiteral("the report's rows end early"));
    m_buffer.append(more);
  }
  return true;
}

bool TReportRowSpool::read(TDBRow* row) {
  // Reading stops after m_rows rows. The row passed in decides how many values are read, so it
  // must have as many values as the rows that were written.
  if (m_read >= m_rows || !m_error.isEmpty()) return false;
  for (auto& v : *row) {
    qint32 le;
    if (!fill(sizeof le)) return false;
    std::memcpy(&le, m_buffer.constData() + m_pos, sizeof le);
    m_pos += sizeof le;
    const qint32 n = qFromLittleEndian(le);
    if (n < 0) {
      v.reset();
      continue;
    }
    if (!fill(n)) return false;
    // Existing byte arrays are resized and overwritten, so a reused row keeps its allocations.
    if (!v) v.emplace();
    v->resize(n);
    std::memcpy(v->data(), m_buffer.constData() + m_pos, size_t(n));
    m_pos += n;
  }
  ++m_read;
  return true;
}
