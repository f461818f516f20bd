#pragma once
#include <memory>

#include "gathex/serial/stationsettings.h"
#include "gathex/serial/stationthread.h"

// The threads of the device station kinds: Altonika radio receivers (21, 25, 26), the RS-485 bus
// (16), GPS trackers (20), C-Nord and Pyronix forwarding (18, 19) and the C-Nord emulator (17).
// Null for any other kind.
std::unique_ptr<TStationThread> MakeDeviceStation(const TStationSettings& settings,
                                                  const TStopSignal* serverStop);
