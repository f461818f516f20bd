#pragma once
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;

// One running copy per user: a lock file in the runtime folder (a dead copy's stale lock is taken
// over) and a local socket on which a second copy asks the first to come to the front.
class TSingleInstance : public QObject {
  Q_OBJECT
 public:
  // name: "Tabulon"; folder: where the lock and the socket live (default: the user's runtime folder).
  explicit TSingleInstance(const QString& name, const QString& folder = QString());
  ~TSingleInstance() override;
  // True when this is the only copy (it then listens for others); false after telling the running
  // copy to come to the front.
  bool claim();

 signals:
  void raiseRequested();

 private:
  QString m_lockPath;
  QString m_socketName;
  std::unique_ptr<QLockFile> m_lock;
  QLocalServer* m_server = nullptr;
};
