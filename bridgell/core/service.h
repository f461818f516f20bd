#pragma once
#include <QString>
#include <memory>

#include "bridgell/core/context.h"
#include "bridgell/core/eventreader.h"
#include "bridgell/core/inforeader.h"
#include "bridgell/core/sgnscanner.h"
#include "bridgell/core/statuspage.h"
#include "bridgell/core/watchdog.h"

// The gateway service: opens its log, starts the information reader, the event reader, the
// scanner and the watchdog, and stops them all in order.
class TBridgellService {
 public:
  static constexpr const char* kVersion = "1.2";

  explicit TBridgellService(const TConfig& config, const TBridgellTimings& timings = {});
  ~TBridgellService();

  // logFile empty = the configured folder + "Bridgell.log".
  bool start(const QString& logFile = QString());
  void stop();
  bool isRunning() const { return m_started; }
  TBridgellContext& context() { return *m_ctx; }

  // What the status page shows; callable from any thread while the service runs.
  TBridgellView view() const;
  // The status page's port (0 while there is none).
  int statusPort() const { return m_status ? m_status->port() : 0; }

  // The log line of a settings file that could not be read.
  void noteUnreadableConfig(const QString& fileName) { m_unreadableConfig = fileName; }

 private:
  void startStatusPage();

  std::unique_ptr<TBridgellContext> m_ctx;
  std::unique_ptr<TDovuzInfoReader> m_info;
  std::unique_ptr<TDovuzEventReader> m_events;
  std::unique_ptr<TDovuzSGNScanner> m_scanner;
  std::unique_ptr<TDovuzWatchdog> m_watchdog;
  std::unique_ptr<TBridgellStatus> m_status;
  bool m_started = false;
  QString m_unreadableConfig;
};
