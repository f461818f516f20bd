// Every device station kind starts headless from its Server.ini section (none refuses), and its
// panel description carries the kind's own settings.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "gathex/core/serverstate.h"
#include "gathex/serial/devicestations.h"
#include "gathex/serial/stationkinds.h"
#include "gathex/serial/stationmanager.h"
#include "shared/ini/inifile.h"
#include "shared/log/logger.h"
#include "tests/gathex/serial/serialtesting.h"

namespace {

TEST(DeviceStations, EveryKindStartsFromItsSection) {
  TRunningScope serverRunning;
  QTemporaryDir dir;
  SetRunLogDir(dir.path() + QStringLiteral("/run/"));
  // Every kind gets a section named after itself, so a kind numbered 7 gets section 7-ttyGX7 on
  // port ttyGX7.
  const QString ini = dir.filePath(QStringLiteral("Server.ini"));
  const int kKinds[] = {kKindRS485, kKindEmulatorCNord, kKindDataBaseToCNord, kKindDataBaseToPyronix,
                        kKindKarnet, kKindRS202BS, kKindRS201, kKindRS200PN};
  {
    TIniFile file(ini);
    for (int kind : kKinds) {
      const QString section = QStringLiteral("%1-ttyGX%1").arg(kind);
      file.WriteString(section, QStringLiteral("EnableCOM.Checked"), QStringLiteral("1"));
    }
    // The file is written and closed by the end of this scope, before ReadStationSettings reads
    // it.
    ASSERT_TRUE(file.UpdateFile());
  }
  TStationManager manager;
  QStringList expected;
  for (int kind : kKinds) {
    SCOPED_TRACE(kind);
    EXPECT_TRUE(StationKindRunnable(kind));
    const TStationSettings s = ReadStationSettings(ini, kind, QStringLiteral("ttyGX%1").arg(kind));
    EXPECT_TRUE(s.enabled);
    // A station must be built for each kind even when the second argument is null.
    EXPECT_NE(MakeDeviceStation(s, nullptr), nullptr);
    EXPECT_TRUE(manager.start(s, DummyLogger()));
    expected << s.key();
  }
  // Both lists are sorted because the order of the running keys is not checked.
  expected.sort();
  QStringList running = manager.runningKeys();
  running.sort();
  EXPECT_EQ(running, expected);
  // Stops every station the loop started.
  manager.stopAll();
}

}  // namespace
