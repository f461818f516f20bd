#pragma once
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

#include "shared/db/dbconnection.h"

class TBridgellContext;

// A worker of the service: its loop runs until it is told to stop or the service stops; an
// exception that escapes the loop ends the thread with "<name>: thread was killed due to error"
// and every thread ends with "<name>: stopped".
class TBridgellWorker : public QThread {
 public:
  TBridgellWorker(TBridgellContext& ctx, const QString& name);
  ~TBridgellWorker() override;
  void requestStop() { m_stop = true; }
  QString name() const { return m_name; }

 protected:
  void run() override;
  virtual void work() = 0;
  bool keepGoing() const;
  // Waits up to ms (in steps); false when told to stop meanwhile.
  bool pause(int ms) const;
  void log(const QString& text) const;
  // One pass of the loop: an exception is logged and the loop goes on at its next pass.
  void guarded(const std::function<void()>& pass);

  TBridgellContext& m_ctx;

 private:
  const QString m_name;
  std::atomic<bool> m_stop{false};
};

// Every 10 s: the conversion table, the per-object settings and the gateway links.
class TDovuzInfoReader : public TBridgellWorker {
 public:
  explicit TDovuzInfoReader(TBridgellContext& ctx);
  // One reload; false when the database could not be read (links are then left as they are).
  bool reload();

 protected:
  void work() override;
};

// Once a second: queued messages after the last one read go to their gateway's link.
class TDovuzEventReader : public TBridgellWorker {
 public:
  explicit TDovuzEventReader(TBridgellContext& ctx);
  void readOnce();

 protected:
  void work() override;

 private:
  int m_lastId = 0;
};

// One archived event as the scanner reads it.
struct TDovuzArcRow;

// Once a second: archived events after the last one handled are converted and queued.
class TDovuzSGNScanner : public TBridgellWorker {
 public:
  explicit TDovuzSGNScanner(TBridgellContext& ctx);
  // Reads the last handled event number; false when the database could not tell it.
  bool charge();
  // One scan; the number of messages queued.
  int scanOnce();
  qint64 lastProcessed() const { return m_last; }

 protected:
  void work() override;

 private:
  // Type of the event's message for the object's gateway, or -1 when it is not sent.
  int decide(int objectId, int messageCode, int* gatewayId) const;
  std::atomic<qint64> m_last{0};
};

// Every 5 s: keeps the service's own connection open and says so in the log.
class TDovuzWatchdog : public TBridgellWorker {
 public:
  explicit TDovuzWatchdog(TBridgellContext& ctx);
  void check();

 protected:
  void work() override;

 private:
  TDBConnection m_module;
  bool m_connecting = false;
};
