/*
 * Turns a configured sound path into a file path on this machine, and checks that a sound file has
 * a WAV header whose format code is one of those accepted. Both return text the caller uses or
 * shows as it is.
 */
#include "xqm6/core/soundfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString ResolveSoundFile(const QString& configured, const QString& appDir) {
  const QString trimmed = configured.trimmed();
  if (trimmed.isEmpty()) return {};
  QString path = trimmed;
  path.replace(QLatin1Char('\\'), QLatin1Char('/'));
  // A drive letter such as "c:/..." marks a Windows path, which is never tried as it stands; only
  // the file of the same name under sounds/ is looked for.
  const bool windowsPath = path.size() > 1 && path.at(1) == QLatin1Char(':');
  if (!windowsPath) {
    const QString here = QDir::isAbsolutePath(path) ? path : QDir(appDir).filePath(path);
    // A relative path is returned under appDir even when the file is missing; an absolute one only
    // when it exists.
    if (QFileInfo::exists(here) || !QDir::isAbsolutePath(path)) return QDir::cleanPath(here);
  }
  const QString local = QDir(appDir).filePath(QStringLiteral("sounds/") + path.section(QLatin1Char('/'), -1));
  // With no local copy, the configured text is returned trimmed, with its original backslashes.
  return QFileInfo::exists(local) ? QDir::cleanPath(local) : trimmed;
}

QString SoundFileProblem(const QString& path) {
  if (path.trimmed().isEmpty()) return QStringLiteral("Файл звука не задан");
  QFile f(path);
  if (!f.exists()) return QStringLiteral("Файл звука не найден: %1").arg(path);
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("Файл звука не читается: %1 (%2)").arg(path, f.errorString());
  const QByteArray head = f.read(44);
  // RIFF....WAVE, then a "fmt " chunk of PCM (1) or IEEE float (3) samples.
  if (head.size() < 22 || !head.startsWith("RIFF") || head.mid(8, 4) != "WAVE" || head.mid(12, 4) != "fmt ")
    return QStringLiteral("Файл не является звуком WAV: %1").arg(path);
  // Bytes 20 and 21 hold the format code, low byte first; the size check above guarantees both can
  // be read.
  const int format = quint8(head[20]) | (quint8(head[21]) << 8);
  if (format != 1 && format != 3 && format != 0xFFFE)
    return QStringLiteral("Формат звука WAV не поддерживается (%1): %2").arg(format).arg(path);
  return {};
}
