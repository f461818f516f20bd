/*
 * Reads a log file as CRLF-separated lines and strips everything up to the first " # " separator.
 */
#include "tests/support/logfile.h"

#include <QFile>

QStringList LogFileLines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
  // A file ending in CRLF leaves an empty last piece after the split; that piece is dropped.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

QStringList LogFileTexts(const QString& path) {
  QStringList texts;
  // section(" # ", 1) keeps everything after the first separator, so a text that itself holds " #
  // " stays whole; a line without the separator gives an empty text.
  for (const QString& line : LogFileLines(path)) texts << line.section(QStringLiteral(" # "), 1);
  return texts;
}
