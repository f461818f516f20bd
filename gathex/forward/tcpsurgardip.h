#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "gathex/forward/eventreader.h"
#include "gathex/forward/surgardtargets.h"
#include "shared/log/logger.h"
#include "shared/thread/stopsignal.h"

class TDBManager;
class TLogger;

// What the panel shows of one forwarder (a snapshot taken under its lock).
struct TTCPSurgardInfo {
  qint64 number = 0;
  bool valid = false;          // a running forwarder was found
  int queueLength = 0;
  int queueCapacity = 0;
  bool connected = false;
  bool connecting = false;
  int delivered = 0;           // this run
  double deliveredPercent = 0;
  qint64 remaining = 0;
  double rate = 0;             // deliveries per second since the previous snapshot
  QDateTime lastSendTime;      // invalid while nothing was sent
  int deliveryErrors = 0;
  int connectionErrors = 0;
  int skipped = 0;             // events whose text could not be converted
  qint64 lastDeliveredId = 0;  // the stored position
  QStringList messages;        // newest first
  quint32 messagesTag = 0;
  quint64 messagesChange = 0;
};

// One forwarding target's thread: reads events through its TEventReader, sends each as a
// Sur-Gard line followed by DC4, waits for ACK and only then takes the next; sends the keep-alive
// line on a quiet link; keeps lastDeliveredID in tcp_surgard.ini.
class TTCPSurgardIP {
 public:
  using Clock = std::function<qint64()>;  // milliseconds; keep-alive, saves and refreshes

  struct Options {
    QString iniPath;          // tcp_surgard.ini
    QString logDir;           // RunLogDir; the log goes into its "tcp_dsc_surgard" folder
    Clock clock;              // empty: a monotonic clock
    bool detailLines = true;  // the two quiet lines per event (xDebug of the server settings)
    TEventReader::Options reader;
  };

  TTCPSurgardIP(const TSurgardTarget& target, TDBManager& db, const TStopSignal* parent, Options options);
  ~TTCPSurgardIP();
  TTCPSurgardIP(const TTCPSurgardIP&) = delete;
  TTCPSurgardIP& operator=(const TTCPSurgardIP&) = delete;

  void start();
  // Asks the thread to end and waits for it.
  void stop();
  void requestStop() { m_stop.raise(); }

  qint64 number() const { return m_target.number; }
  QString name() const { return m_target.name; }
  // restartRate: the rate counts from this snapshot on (the panel's); false leaves it running.
  TTCPSurgardInfo snapshot(bool restartRate = true);
  QString logFileName() const;

 private:
  void run();
  void loop();
  bool connectSocket();
  void closeSocket();
  bool pauseReconnect();
  bool sendAll(const QByteArray& data);
  void deliver();
  void keepAlive();
  void refresh();
  void storePosition();
  void error(const QString& text);
  // Every line of the link goes through here, after the detail lines still held.
  void logLine(const QString& text, int quietLevel = 0);
  void detailLine(const QString& text);
  void writeDetailLines();
  qint64 now() const;

  TSurgardTarget m_target;
  TDBManager& m_db;
  Options m_options;
  TStopSignal m_stop;
  std::unique_ptr<TLogger> m_log;
  std::unique_ptr<TEventReader> m_reader;
  std::thread m_thread;
  int m_socket = -1;

  bool m_haveCurrent = false;
  TACIDEvent m_current;
  qint64 m_lastSendMs = 0;
  bool m_drainBeforeSend = false;  // a keep-alive went out: its answer may be waiting
  // The events' detail lines ("delivering…", "…delivered"), each with its time, written in one
  // go every kDetailBatch lines or kDetailHoldMs, before any other line of the link, when it
  // falls quiet and at the stop: a write per line would cost a third of the forwarding rate. A
  // kill loses at most the lines of the last batch's events, fewer than the deliveries the
  // position is saved after (those are sent again after the restart).
  QVector<TLogLine> m_detail;
  qint64 m_detailSinceMs = 0;
  qint64 m_lastRefreshMs = 0;
  int m_savesPending = 0;
  qint64 m_storedPosition = 0;

  // Snapshot fields, under m_lock.
  mutable std::mutex m_lock;
  bool m_connected = false;
  bool m_connecting = false;
  int m_delivered = 0;
  int m_deliveryErrors = 0;
  int m_connectionErrors = 0;
  int m_skipped = 0;
  int m_sinceSnapshot = 0;
  qint64 m_snapshotMs = 0;
  qint64 m_remaining = 0;
  qint64 m_newestId = 0;
  qint64 m_lastDelivered = 0;
  qint64 m_lastSendTime = 0;  // ms since 1970 (cheaper than a local date-time per event); 0: none
  QStringList m_messages;
  quint32 m_messagesTag = 0;
  quint64 m_messagesChange = 0;
};
