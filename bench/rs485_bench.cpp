// One RS-485 polling cycle over N simulated devices (default 100, all answering "NONE"), against
// the bus timing as the station is built: per device a 5 ms pause and one attempt of 50 ms
// settle, the command at 2 ms per byte and the two 2 ms pauses of the log sink, plus the reply.
// Prints the cycle time, the floor and their ratio (1.0 would be no overhead at all).
//   rs485_bench [devices] [cycles]
#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "gathex/core/serverstate.h"
#include "gathex/serial/busworker.h"
#include "gathex/serial/rs485.h"
#include "gathex/serial/rs485reply.h"
#include "gathex/serial/stationkinds.h"
#include "gathex/serial/stationsettings.h"
#include "tests/support/testdb.h"
#include "tools/serial-sim/bussim.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int devices = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
  const int cycles = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
  QTemporaryDir dir;
  SetRunLogDir(dir.path() + QStringLiteral("/run/"));
  ServerRunning = true;

  TestDatabase db(QStringLiteral("bench_rs485"));
  if (!db.ok()) {
    std::fprintf(stderr, "database: %s\n", qPrintable(db.error()));
    return 1;
  }
  TSimLine line;
  if (!line.createPty()) return 1;
  const QString port = dir.path() + QStringLiteral("/COM5");
  QFile::link(line.slavePath(), port);
  TBusSim bus(line);
  for (int id = 1; id <= devices; ++id) {
    db.conn().exec(QStringLiteral("insert into obj (id, obj, id_obs, i9) values (:id, 'bus', 1, 5)"),
                   {{QStringLiteral("id"), id}});
    bus.addDevice(id);
  }
  bus.start();

  TPanelValues values = NewStationValues(kKindRS485, port);
  TRS485 station(StationSettingsFrom(kKindRS485, port, values));
  station.setDatabaseParams(db.params());
  station.start();
  std::vector<qint64> times;
  int seen = 0;
  while (int(times.size()) < cycles + 1) {
    // The station's alive reports are served here, as the server's main thread does.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
    if (station.cycles() > seen) {
      seen = station.cycles();
      times.push_back(station.lastCycleMs());
    }
  }
  station.terminateStation();
  while (!station.wait(10)) QCoreApplication::processEvents();
  bus.stop();
  times.erase(times.begin());  // the first cycle includes the start
  std::sort(times.begin(), times.end());
  const qint64 median = times[times.size() / 2];
  const int commandBytes = BusCommand('H', 1).size();
  const double perDevice = 5 + TBusPortWorker::kSettleMs + 2.0 * commandBytes + 2 * 2;
  const double floorMs = perDevice * devices;
  std::printf("devices: %d, cycles measured: %zu\n", devices, times.size());
  std::printf("cycle (median): %lld ms, fastest %lld ms, slowest %lld ms\n", static_cast<long long>(median),
              static_cast<long long>(times.front()), static_cast<long long>(times.back()));
  std::printf("floor: %.0f ms (%.0f ms per device: 5 pause + %d settle + %d x 2 command + 2 x 2 sink)\n",
              floorMs, perDevice, TBusPortWorker::kSettleMs, commandBytes);
  std::printf("ratio cycle/floor: %.3f\n", median / floorMs);
  ServerRunning = false;
  return 0;
}
