#pragma once
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

// Friendly texts for known errors (lib/exceptions.txt): each line "|fragment|message|";
// the first entry whose fragment occurs in the error text wins.
class TErrorTexts {
 public:
  bool load(const QString& path);
  void parse(const QString& text);
  // The friendly message for the error, or an empty text when none matches.
  QString match(const QString& error) const;
  int count() const { return m_entries.size(); }

 private:
  QList<QPair<QString, QString>> m_entries;
};

// The text of the error window for an error without a friendly message.
QString ErrorWindowText(const QString& error);
// File name of an error screenshot: prefix, "_", date, "_", time, ".jpg" (":" turned into ".").
QString ScreenshotFileName(const QString& prefix, const QDateTime& when);
