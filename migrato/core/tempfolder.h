#pragma once
#include <QString>

// The folder of the data files: the one asked for, else "temp" beside the program, else a folder
// of the user's own under the system's temporary folder. It is created when missing and kept
// owner-only; a folder of another user is refused. False with the reason.
bool PrepareTempFolder(const QString& wanted, QString* folder, QString* error);

// A data file of one load: created owner-only (a leftover of an earlier run is replaced, never
// followed through a link) and removed when the object goes, whatever happened in between.
class TDataFile {
 public:
  TDataFile(const QString& folder, const QString& name);
  ~TDataFile();
  TDataFile(const TDataFile&) = delete;
  TDataFile& operator=(const TDataFile&) = delete;

  bool write(const QByteArray& bytes, QString* error);
  QString path() const { return m_path; }
  void remove();

 private:
  QString m_path;
  bool m_written = false;
};
