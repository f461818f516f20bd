#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "migrato/core/migrator.h"
#include "migrato/core/settings.h"
#include "shared/db/dbconnection.h"

// A target database name of its own on the private MariaDB for one copy, dropped afterwards,
// and a work folder (temp files, script.sql, MigratoExcept.log).
class MigratoTarget {
 public:
  explicit MigratoTarget(const QString& tag);
  ~MigratoTarget();

  // Settings that copy fbPath into this target, with everything in the work folder.
  TMigratoSettings settings(const QString& fbPath) const;
  QString name() const { return m_name; }
  QString workPath(const QString& file) const { return m_work.filePath(file); }
  QString tempFolder() const { return m_work.filePath(QStringLiteral("temp")); }
  // A connection to the target database (nullptr when it cannot be opened).
  std::unique_ptr<TDBConnection> connect() const;

 private:
  QString m_name;
  QTemporaryDir m_work;
};

// Runs a whole copy on a thread of its own and waits for it; the overwrite question is answered
// with `overwrite`. False when the start failed (then error holds the box text).
bool RunCopy(TMigrator& migrator, const TMigratoSettings& settings, QString* error, bool overwrite = false);

// First column of the first row as text (nullopt for NULL or no row).
std::optional<QString> MyValue(TDBConnection& my, const QString& sql);
