#pragma once
#include <QDateTime>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <memory>

#include "gathex/batchwriter/eventbatchwriter.h"
#include "gathex/dc09/dc09receiver.h"
#include "shared/db/dbmanager.h"
#include "tests/support/testdb.h"
#include "tools/dc09-sim/dc09client.h"
#include "tools/dc09-sim/dc09panel.h"

// A DC-09 receiver on 127.0.0.1 (TCP and UDP, any free ports) over a database of its own, with
// fast time-outs and a clock the test may hold still and move. Messages are stored through a
// shared event writer, as the receiving server's are; with GX_WITHOUT_EVENT_WRITER set each
// connection stores on a slot of its own.
class Dc09Fixture {
 public:
  explicit Dc09Fixture(const QString& tag);
  ~Dc09Fixture();

  bool start(const std::function<void(TDc09Settings&)>& adjust = {});
  void stop();
  TestDatabase& db() { return m_db; }
  TDBManager& manager() { return *m_manager; }
  TDc09Receiver& receiver() { return *m_receiver; }

  void freezeClock(const QDateTime& at) { m_frozen = at.toMSecsSinceEpoch(); }
  void advanceClock(int seconds) { m_frozen += qint64(seconds) * 1000; }
  QDateTime now() const;

  // An object and an account of it; key empty: messages in clear.
  void addObject(int id);
  void addAccount(const QString& account, int objectId, const QString& keyHex = {}, bool required = false,
                  int receiver = 0, int line = 0, int supervisionSec = 0);
  void addSia(const QString& code, int messageId);

  // One message over a new TCP connection / as one datagram; the answer (empty when none).
  QByteArray overTcp(const QByteArray& frame, int timeoutMs = 5000);
  QByteArray overUdp(const QByteArray& frame, int timeoutMs = 5000);
  QByteArray over(bool udp, const QByteArray& frame) { return udp ? overUdp(frame) : overTcp(frame); }

  qint64 count(const QString& sql, const TSqlParams& params = {}) { return m_db.scalar(sql, params); }
  qint64 stored(const QString& contactId);
  bool waitCount(const QString& sql, qint64 expected, int timeoutMs = 5000);
  QString logs() const;

 private:
  TestDatabase m_db;
  QTemporaryDir m_logDir;
  std::unique_ptr<TDBManager> m_manager;
  std::unique_ptr<TEventBatchWriter> m_writer;
  std::unique_ptr<TDc09Receiver> m_receiver;
  TStopSignal m_stop;  // never raised: the fixture stops its receiver itself
  std::atomic<qint64> m_frozen{0};
};

// A panel of an account with the fixture's clock.
TDc09Panel Dc09PanelOf(Dc09Fixture& f, const QByteArray& account, const QString& keyHex = {});
