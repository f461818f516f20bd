/*
 * Checks how "<kind>-<caption>" section names of Server.ini are split and rebuilt. It also checks
 * that RunStationInstances hands each valid section to the hook registered for its kind and
 * reports each one to addStationNode as running or not.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "gathex/core/startuphooks.h"
#include "gathex/settings/stationsection.h"

TEST(StationSection, NamesAreParsedAsKindAndCaption) {
  struct Case { const char* name; bool ok; int kind; const char* caption; };
  // A valid name is a decimal kind with no sign or leading zero, a dash, and a non-empty caption,
  // which may itself contain dashes and slashes.
  const Case kCases[] = {
      {"4-COM3", true, 4, "COM3"},
      {"4-COM3-B", true, 4, "COM3-B"},
      {"16-ttyUSB0", true, 16, "ttyUSB0"},
      {"4-/dev/pts/7", true, 4, "/dev/pts/7"},
      {"4", false, 0, ""},
      {"x-COM3", false, 0, ""},
      {"-COM3", false, 0, ""},
      {"4-", false, 0, ""},
      {"04-COM3", false, 0, ""},
      {"+4-COM3", false, 0, ""},
      {"Global", false, 0, ""},
      {"form_Setup", false, 0, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TStationSection s;
    ASSERT_EQ(ParseStationSection(c.name, s), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(s.kind, c.kind);
    EXPECT_EQ(s.caption, c.caption);
    // Rebuilding from kind and caption must give back the exact name.
    EXPECT_EQ(StationSectionName(s.kind, s.caption), c.name);
  }
}

TEST(StationSection, InstancesStartFromKind24DownToKind1) {
  QTemporaryDir dir;
  const QString path = dir.filePath("Server.ini");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[1-COM1]\n[4-COM3]\n[4-COM3-B]\n[x-COM3]\n[4]\n[23-ttyS1]\n[9-COM9]\n[Global]\n");
  }
  // Hooks are cleared before and after because the lambdas capture the local started list and must
  // not outlive this test.
  ClearStartupHooks();
  QStringList started;
  for (int kind : {1, 4, 23}) {
    RegisterStationKind(kind, [&started](TStartupContext&, const QString& section, const QString& caption) {
      started << section + "|" + caption;
      return caption != "COM3-B";  // this one has EnableCOM cleared
    });
  }
  QStringList nodes;
  TStartupContext ctx;
  ctx.iniPath = path;
  ctx.addStationNode = [&nodes](int kind, const QString& caption, bool running) {
    nodes << QString("%1:%2:%3").arg(kind).arg(caption).arg(running ? 1 : 2);
  };
  RunStationInstances(ctx);
  ClearStartupHooks();
  // Kinds run from highest to lowest, and sections of one kind keep their order in the file. Names
  // that do not parse, such as x-COM3, 4 and Global, are skipped.
  EXPECT_EQ(started, (QStringList{"23-ttyS1|ttyS1", "4-COM3|COM3", "4-COM3-B|COM3-B", "1-COM1|COM1"}));
  // Kind 9 has no station in this build: its instance is shown switched off.
  EXPECT_EQ(nodes, (QStringList{"23:ttyS1:1", "9:COM9:2", "4:COM3:1", "4:COM3-B:2", "1:COM1:1"}));
}
