/*
 * Maps a station's kind to a new device-station thread, built with the station's settings and the
 * server's stop signal and with no parent. The caller gets ownership through the unique_ptr.
 */
#include "gathex/serial/devicestations.h"

#include "gathex/serial/databasetocnord.h"
#include "gathex/serial/databasetopyronix.h"
#include "gathex/serial/emulatorcnord.h"
#include "gathex/serial/karnet.h"
#include "gathex/serial/rs200pn.h"
#include "gathex/serial/rs201.h"
#include "gathex/serial/rs202bs.h"
#include "gathex/serial/rs485.h"
#include "gathex/serial/stationkinds.h"

std::unique_ptr<TStationThread> MakeDeviceStation(const TStationSettings& settings,
                                                  const TStopSignal* serverStop) {
  switch (settings.kind) {
    case kKindEmulatorCNord:
      return std::make_unique<TEmulatorCNord>(settings, serverStop);
    case kKindDataBaseToCNord:
      return std::make_unique<TDataBaseToCNord>(settings, serverStop);
    case kKindDataBaseToPyronix:
      return std::make_unique<TDataBaseToPyronix>(settings, serverStop);
    case kKindKarnet:
      return std::make_unique<TKarnet>(settings, serverStop);
    case kKindRS485:
      return std::make_unique<TRS485>(settings, serverStop);
    case kKindRS202BS:
      return std::make_unique<TRS202BS>(settings, serverStop);
    case kKindRS201:
      return std::make_unique<TRS201>(settings, serverStop);
    case kKindRS200PN:
      return std::make_unique<TRS200PN>(settings, serverStop);
    // Any kind not listed gives null, so callers must check the result before using it.
    default:
      return nullptr;
  }
}
