/*
 * Appends one line per acknowledged event to a journal file and reads such a file back. The file
 * is shared under m_lock by threads that record at once. AckJournalLine and ParseAckJournalLine
 * are inverse forms: contact ID, via and object code separated by spaces, with "-" for an empty
 * code.
 */
#include "tools/terminal-sim/ackjournal.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>

TAckJournal::~TAckJournal() { close(); }

bool TAckJournal::open(const QString& path) {
  std::lock_guard g(m_lock);
  // Reopening replaces the previously opened file.
  if (m_fd >= 0) ::close(m_fd);
  m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (m_fd < 0) {
    m_error = path + ": " + QString::fromLocal8Bit(std::strerror(errno));
    return false;
  }
  m_error.clear();
  return true;
}

void TAckJournal::close() {
  std::lock_guard g(m_lock);
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

void TAckJournal::record(const TAckedEvent& e) {
  const QByteArray line = AckJournalLine(e);
  std::lock_guard g(m_lock);
  // Counted even when no file is open or the write fails.
  ++m_count;
  if (m_fd < 0) return;
  // O_APPEND and one write per line: lines of many terminals never interleave.
  qint64 done = 0;
  while (done < line.size()) {
    const ssize_t n = ::write(m_fd, line.constData() + done, static_cast<size_t>(line.size() - done));
    if (n < 0 && errno == EINTR) continue;
    // On a failed write the error is kept, and the rest of the line is dropped.
    if (n <= 0) {
      m_error = QString::fromLocal8Bit(std::strerror(errno));
      return;
    }
    done += n;
  }
}

qint64 TAckJournal::count() const {
  std::lock_guard g(m_lock);
  return m_count;
}

QByteArray AckJournalLine(const TAckedEvent& e) {
  return e.contactId.toLatin1() + ' ' + e.via.toLatin1() + ' ' +
         (e.objectCode.isEmpty() ? QByteArray("-") : e.objectCode) + '\n';
}

bool ParseAckJournalLine(const QByteArray& line, TAckedEvent* out) {
  const QList<QByteArray> f = line.trimmed().split(' ');
  // Needs exactly three fields, the first one 16 hex characters. For example, "1234567890ABCDEF
  // gsm -" parses with an empty object code.
  if (f.size() != 3 || f[0].size() != 16) return false;
  for (char c : f[0])
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  out->contactId = QString::fromLatin1(f[0]);
  out->via = QString::fromLatin1(f[1]);
  out->objectCode = f[2] == "-" ? QByteArray() : f[2];
  return true;
}

QList<TAckedEvent> ReadAckJournal(const QString& path, int* bad) {
  QList<TAckedEvent> events;
  if (bad) *bad = 0;
  QFile f(path);
  // An unreadable file gives an empty list, and bad stays 0.
  if (!f.open(QIODevice::ReadOnly)) return events;
  for (const QByteArray& line : f.readAll().split('\n')) {
    // Blank lines are skipped and are not counted as bad.
    if (line.trimmed().isEmpty()) continue;
    TAckedEvent e;
    if (ParseAckJournalLine(line, &e)) events.append(e);
    else if (bad) ++*bad;
  }
  return events;
}
