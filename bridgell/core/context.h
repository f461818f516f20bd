#pragma once
#include <QString>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "bridgell/core/config.h"
#include "bridgell/core/gatewaylist.h"
#include "bridgell/core/servicelog.h"
#include "bridgell/core/timings.h"
#include "shared/db/connectionpool.h"
#include "shared/dovuz/acidtodovuztable.h"
#include "shared/dovuz/dovuzobjectlist.h"

// The readable class name of an exception, for the "was killed due to error" lines.
QString ExceptionClassName(const std::exception& e);

// Everything the threads of the gateway service share.
class TBridgellContext {
 public:
  TBridgellContext(const TConfig& config, const TBridgellTimings& timings);
  ~TBridgellContext();

  const TConfig config;
  const TBridgellTimings timings;
  TServiceLog log;
  std::atomic<bool> running{false};
  // Set once the information reader has read the gateways and objects the first time; until
  // then no event is judged and no queued row is handed out.
  std::atomic<bool> infoLoaded{false};

  TACIDToDovuzTable codes;
  TDovuzObjectList objects;
  TDovuzGatewayList gateways;

  // Runs work on a pooled connection (texts not reduced to cp1251: the queue tables are UTF-8).
  // A connection that cannot be opened, or work that fails, is logged as "DB ERROR: ..." and
  // gives false.
  bool withConnection(const std::function<bool(TDBConnection&)>& work);
  int alivePeriodMs() const;
  // Waits up to ms in steps, false as soon as stop() says so or the service stops running.
  bool pause(int ms, const std::function<bool()>& stop) const;

 private:
  TDBConnectionPool m_pool;
  std::mutex m_errLock;
  bool m_noConnectionLogged = false;
};
