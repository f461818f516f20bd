#pragma once
#include <QDateTime>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <memory>

#include "gathex/batchwriter/eventbatchwriter.h"
#include "gathex/net/vistrel5server.h"
#include "shared/db/dbmanager.h"
#include "shared/log/logger.h"
#include "tests/support/testdb.h"
#include "tools/terminal-sim/terminalclient.h"

// A Vistrel-5 server on 127.0.0.1 over a database of its own, with fast time-outs and a clock the
// test may hold still and move. Its connections hand their events to a shared event writer, as
// the receiving server's do; with GX_WITHOUT_EVENT_WRITER set each connection writes on its own
// slot (CTest runs the suites both ways).
class V5Fixture {
 public:
  explicit V5Fixture(const QString& tag);
  ~V5Fixture();

  bool start(const std::function<void(TVistrel5Settings&)>& adjust = {});
  void stop();
  TestDatabase& db() { return m_db; }
  TVistrel5Server& server() { return *m_server; }
  TDBManager& manager() { return *m_manager; }
  TEventBatchWriter* writer() { return m_writer.get(); }

  // The server's clock: the system clock until frozen, then moved by hand.
  void freezeClock(const QDateTime& at) { m_frozen = at.toMSecsSinceEpoch(); }
  void advanceClock(int seconds) { m_frozen += qint64(seconds) * 1000; }

  void addObject(int id, const QString& password, int i12 = 0);
  // A terminal of the object connected to the server (not yet waited for).
  std::unique_ptr<TV5TerminalClient> connect(const TV5TerminalSpec& spec);
  // Connects and waits until the terminal is in GPRS mode.
  std::unique_ptr<TV5TerminalClient> online(const TV5TerminalSpec& spec);

  // Polls a number query until it gives `expected` (true) or the time is up (false).
  bool waitCount(const QString& sql, qint64 expected, int timeoutMs = 5000);
  qint64 count(const QString& sql) { return m_db.scalar(sql); }
  // Rows of an event (by its Contact ID text) stored so far.
  qint64 stored(const QString& contactId);
  // All log text the connections wrote.
  QString logs() const;

 private:
  TestDatabase m_db;
  QTemporaryDir m_logDir;
  std::unique_ptr<TDBManager> m_manager;
  std::unique_ptr<TEventBatchWriter> m_writer;
  std::unique_ptr<TVistrel5Server> m_server;
  TStopSignal m_stop;  // never raised: the fixture stops its server itself
  std::atomic<qint64> m_frozen{0};
};
