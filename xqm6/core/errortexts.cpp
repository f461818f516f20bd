/*
 * Loads and queries a table of friendly error texts, and builds the error window's text and
 * screenshot file names. load reads the file as UTF-8 or cp1251 and hands it to parse, which keeps
 * the "|fragment|message|" lines in file order so that match can return the message of the first
 * fragment found in an error.
 */
#include "xqm6/core/errortexts.h"

#include <QDateTime>
#include <QFile>

#include "shared/text/cp1251.h"

bool TErrorTexts::load(const QString& path) {
  m_entries.clear();
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  parse(cp1251::decodeUtf8OrCp1251(f.readAll()));
  return true;
}

void TErrorTexts::parse(const QString& text) {
  m_entries.clear();
  const QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split('\n');
  for (const QString& line : lines) {
    if (!line.startsWith(QLatin1Char('|'))) continue;
    // "|timeout|Server busy|" splits into "", "timeout", "Server busy", "": f[1] is the fragment
    // and f[2] the message, so a line with fewer than three fields has no message and is skipped.
    const QStringList f = line.split(QLatin1Char('|'));
    if (f.size() < 3) continue;
    const QString fragment = f[1].trimmed();
    if (fragment.isEmpty()) continue;  // an empty fragment would match every error
    m_entries << qMakePair(fragment, f[2].trimmed());
  }
}

QString TErrorTexts::match(const QString& error) const {
  for (const auto& e : m_entries) {
    // The fragment test is case-sensitive.
    if (error.contains(e.first)) return e.second;
  }
  return QString();
}

QString ErrorWindowText(const QString& error) {
  return QStringLiteral("Произошла следующая ошибка:\n\r") + error;
}

QString ScreenshotFileName(const QString& prefix, const QDateTime& when) {
  QString name = prefix + QLatin1Char('_') + when.toString(QStringLiteral("dd.MM.yyyy")) +
                 QLatin1Char('_') + when.toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(".jpg");
  // The result has the form "prefix_dd.MM.yyyy_HH.mm.ss.jpg".
  return name.replace(QLatin1Char(':'), QLatin1Char('.'));
}
