#pragma once
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "gathex/batchwriter/eventbatchwriter.h"
#include "gathex/intake/intakeobjects.h"
#include "gathex/net/vistrelserver.h"
#include "shared/db/dbmanager.h"
#include "shared/db/statements.h"
#include "shared/log/logger.h"
#include "tests/support/testdb.h"
#include "tools/terminal-sim/terminalclient.h"

// A Vistrel server on 127.0.0.1 over a database of its own, with short reply time-outs. Records
// are stored through a shared event writer, as the receiving server's are; with
// GX_WITHOUT_EVENT_WRITER set each connection stores on a slot of its own.
struct VistrelRig {
  explicit VistrelRig(bool autoCreate = false, const QString& tag = "vistrel") : db(tag) {
    RetryPauseMs = 50;
    addObjToDB(db.conn(), DummyLogger(), 1234, true, "password");
    manager = std::make_unique<TDBManager>(10, DummyLogger(), db.params());
    if (!qEnvironmentVariableIsSet("GX_WITHOUT_EVENT_WRITER"))
      writer = std::make_unique<TEventBatchWriter>(db.params(), 2, DummyLogger(), nullptr);
    TVistrelSettings s;
    s.port = 0;
    s.autoCreateObjects = autoCreate;
    s.keepAliveSec = 0;
    s.logDir = logs.path() + "/";
    s.db = manager.get();
    s.writer = writer.get();
    s.stop = &stop;
    s.timeouts.loginReadMs = 200;
    started = server.start(s, "127.0.0.1");
  }
  ~VistrelRig() {
    server.stop();
    writer.reset();
  }

  TStopSignal stop;  // never raised: the rig stops its server itself

  qint64 stored(const QString& contactId) {
    return db.scalar("select count(*) from sgn where Str1=:c", {{"c", contactId}});
  }
  std::unique_ptr<TVistrelTerminalClient> connect(const TVistrelTerminalSpec& spec) {
    auto c = std::make_unique<TVistrelTerminalClient>(spec);
    if (!c->connectTo("127.0.0.1", server.port())) return nullptr;
    return c;
  }
  bool waitCount(const QString& sql, qint64 expected) {
    for (int i = 0; i < 300; ++i) {
      if (db.scalar(sql) == expected) return true;
      QThread::msleep(20);
    }
    return false;
  }
  QString logText() const {
    QString all;
    QDirIterator it(logs.path(), {"*.txt"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile f(it.next());
      if (f.open(QIODevice::ReadOnly)) all += it.filePath() + "\n" + QString::fromUtf8(f.readAll());
    }
    return all;
  }

  TestDatabase db;
  std::unique_ptr<TDBManager> manager;
  std::unique_ptr<TEventBatchWriter> writer;
  QTemporaryDir logs;
  TVistrelServer server{DummyLogger()};
  bool started = false;
};
