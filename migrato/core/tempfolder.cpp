/*
 * Chooses and prepares the folder for data files, then writes each data file so only its owner can
 * read it. PrepareTempFolder tries the folder asked for, else "temp" beside the program, else a
 * per-user folder under the system's temporary folder. Each candidate goes through ownFolder,
 * which creates the folder, insists it is a real directory of the current user and narrows its
 * rights to owner-only. TDataFile puts its file inside that folder, creates it exclusively and
 * deletes it on destruction if a write was attempted.
 */
#include "migrato/core/tempfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool ownFolder(const QString& path, QString* error) {
  // mkpath also succeeds when the folder already exists, so the checks below run on existing
  // folders too.
  if (!QDir().mkpath(path)) {
    if (error) *error = QStringLiteral("Не удалось создать папку ") + path;
    return false;
  }
  struct stat st {};
  // lstat, not stat: a symbolic link, even one to a directory, fails S_ISDIR and is refused.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (error) *error = QStringLiteral("Не папка: ") + path;
    return false;
  }
  if (st.st_uid != ::getuid()) {
    if (error) *error = QStringLiteral("Папка принадлежит другому пользователю: ") + path;
    return false;
  }
  // chmod runs only when the rights differ, e.g. 0755 becomes 0700.
  if ((st.st_mode & 0777) != 0700 && ::chmod(QFile::encodeName(path).constData(), 0700) != 0) {
    if (error) *error = QStringLiteral("Не удалось закрыть папку от других пользователей: ") + path;
    return false;
  }
  return QFileInfo(path).isWritable();
}

}  // namespace

bool PrepareTempFolder(const QString& wanted, QString* folder, QString* error) {
  if (!wanted.isEmpty()) {
    if (!ownFolder(wanted, error)) {
      if (error && error->isEmpty()) *error = QStringLiteral("Нет записи в папку ") + wanted;
      return false;
    }
    *folder = QDir(wanted).absolutePath();
    return true;
  }
  const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("temp"));
  QString ignored;
  // The reason for failing here is discarded on purpose, since the system folder is tried next.
  if (QFileInfo(QCoreApplication::applicationDirPath()).isWritable() && ownFolder(beside, &ignored)) {
    *folder = beside;
    return true;
  }
  // The user id keeps users apart, e.g. uid 1000 gives "migrato-1000".
  const QString own = QDir::temp().filePath(QStringLiteral("migrato-%1").arg(::getuid()));
  if (!ownFolder(own, error)) return false;
  *folder = own;
  return true;
}

namespace {
// The table's name as a file name in the folder: nothing in it can lead out of the folder.
QString fileName(QString name) {
  // "a/b" becomes "a_b", ".." becomes "_.." and an empty name becomes "_".
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
  name.replace(QChar(0), QLatin1Char('_'));
  if (name.isEmpty() || name.startsWith(QLatin1Char('.'))) name.prepend(QLatin1Char('_'));
  return name;
}
}  // namespace

TDataFile::TDataFile(const QString& folder, const QString& name) : m_path(QDir(folder).filePath(fileName(name))) {}

TDataFile::~TDataFile() { remove(); }

void TDataFile::remove() {
  if (m_written) QFile::remove(m_path);
  m_written = false;
}

bool TDataFile::write(const QByteArray& bytes, QString* error) {
  const QByteArray path = QFile::encodeName(m_path);
  ::unlink(path.constData());  // a leftover of a run that was killed
  // Set before open, so that remove and the destructor delete even a partly written file.
  m_written = true;
  // The unlink above is needed because O_EXCL fails on any existing path, a link included;
  // together with O_NOFOLLOW, no existing file is ever written through.
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = QStringLiteral("Не удалось создать файл ") + m_path;
    return false;
  }
  qsizetype done = 0;
  // write may store fewer bytes than asked, so the loop goes on from done; an EINTR is retried
  // rather than treated as a failure.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      if (error) *error = QStringLiteral("Не удалось записать файл ") + m_path;
      return false;
    }
    done += n;
  }
  // close can report a write error that showed no earlier, so its result counts too.
  if (::close(fd) != 0) {
    if (error) *error = QStringLiteral("Не удалось записать файл ") + m_path;
    return false;
  }
  return true;
}
