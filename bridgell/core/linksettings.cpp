/*
 * Copies the link's settings from the configuration and timings, raising fail_count to at least 1.
 */
#include "bridgell/core/linksettings.h"

#include <algorithm>

#include "bridgell/core/config.h"
#include "bridgell/core/timings.h"

TLinkSettings TLinkSettings::From(const TConfig& config, const TBridgellTimings& timings) {
  TLinkSettings s;
  s.protocol = config.tlsProtocol();
  s.guid = config.guid;
  s.replaceUnknownGuid = config.replace_unknown_guid;
  s.keyPasswordFile = config.key_passwords;
  s.failCount = std::max<int>(1, config.fail_count);
  // A positive timing wins; otherwise alive_period seconds are used, so 20 gives 20000 ms.
  s.alivePeriodMs = timings.alivePeriodMs > 0 ? timings.alivePeriodMs : config.alive_period * 1000;
  return s;
}
