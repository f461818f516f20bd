/*
 * Keeps one copy per user. claim() tries the lock file; on success it listens on a local socket
 * named with the user id. On failure it connects to that socket, writes "raise" and drops its lock
 * object. The running copy emits raiseRequested for each connection, without reading what was
 * sent.
 */
#include "tabulon/core/singleinstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <unistd.h>

TSingleInstance::TSingleInstance(const QString& name, const QString& folder) {
  QString dir = folder;
  if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  QDir().mkpath(dir);
  m_lockPath = dir + u'/' + name + QStringLiteral(".lock");
  m_socketName = dir + u'/' + name + QStringLiteral("-") + QString::number(getuid()) + QStringLiteral(".sock");
}

TSingleInstance::~TSingleInstance() {
  if (m_server) m_server->close();
}

bool TSingleInstance::claim() {
  m_lock = std::make_unique<QLockFile>(m_lockPath);
  // A stale time of 0 leaves only the owner-process check, so a lock left by a dead copy can be
  // taken over.
  m_lock->setStaleLockTime(0);
  if (!m_lock->tryLock(100)) {
    QLocalSocket s;
    s.connectToServer(m_socketName);
    if (s.waitForConnected(1000)) {
      s.write("raise\n");
      s.waitForBytesWritten(1000);
      s.disconnectFromServer();
    }
    m_lock.reset();
    return false;
  }
  QLocalServer::removeServer(m_socketName);
  m_server = new QLocalServer(this);
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  connect(m_server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* c = m_server->nextPendingConnection()) {
      connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
      emit raiseRequested();
    }
  });
  m_server->listen(m_socketName);
  return true;
}
