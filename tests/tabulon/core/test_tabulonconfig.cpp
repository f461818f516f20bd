/*
 * Checks TTabulonConfig and the period helpers. A missing file yields defaults, with no period and
 * no object. The set* calls change values in memory, and save() writes them in ini sections
 * readable only by the owner. Loading the file again returns the same values. PresetPeriod builds
 * a named period for a given day, MatchingPreset finds which preset a period equals (-1 for none),
 * and DefaultPeriod runs from midnight to the given moment.
 */
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tabulon/core/period.h"
#include "tabulon/core/tabulonconfig.h"

namespace {

TEST(TabulonConfig, DefaultsOfAMissingFile) {
  QTemporaryDir dir;
  // The file does not exist, so every value below is a default.
  TTabulonConfig c(dir.filePath("config.ini"));
  const TDBParams p = c.secondDatabase();
  EXPECT_EQ(p.host, "localhost");
  EXPECT_EQ(p.port, 3306);
  EXPECT_EQ(p.database, "vistrel");
  EXPECT_EQ(p.user, "root");
  EXPECT_EQ(p.password, "quillnest");
  EXPECT_EQ(c.window().state, 3);
  // Period and object are optionals, empty when the file holds none.
  EXPECT_FALSE(c.period());
  EXPECT_FALSE(c.object());
}

TEST(TabulonConfig, RoundTripWrittenForTheOwnerOnly) {
  QTemporaryDir dir;
  const QString path = dir.filePath("config.ini");
  {
    TTabulonConfig c(path);
    c.setWindow({120, 80, 1});
    // Field order is path, server, port, login, password, as the written keys Path=arch and
    // Server=db2 show below.
    c.setSecondDatabase({QStringLiteral("arch"), QStringLiteral("db2"), 3310, QStringLiteral("rep"), QStringLiteral("pw")});
    // A list is written as a count key ("ServersNum") plus numbered keys counted from zero. db3,
    // the second entry, is therefore ServerN1.
    c.setList(QStringLiteral("Server"), {QStringLiteral("db2"), QStringLiteral("db3")});
    c.setList(QStringLiteral("Login"), {QStringLiteral("rep")});
    c.setPeriod(QDateTime(QDate(2024, 3, 1), QTime(0, 0)), QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59)));
    c.setObject(42);
    ASSERT_TRUE(c.save());
  }
  // Neither group nor others may read the file.
  EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(f.readAll());
  for (const char* line : {"[FormMain_RM]", "State=1", "[MySQL]", "Server=db2", "Port=3310", "Path=arch", "Login=rep",
                           "ServersNum=2", "ServerN1=db3", "LoginsNum=1", "[RepOptions]", "ObjCount=1", "Obj0=42"})
    EXPECT_TRUE(text.contains(QLatin1String(line))) << line;
  TTabulonConfig c(path);
  EXPECT_EQ(c.window().left, 120);
  EXPECT_EQ(c.secondDatabase().port, 3310);
  EXPECT_EQ(c.list(QStringLiteral("Server")), QStringList({"db2", "db3"}));
  // The stored period keeps its finish second exactly.
  EXPECT_EQ(c.period()->second, QDateTime(QDate(2024, 3, 1), QTime(23, 59, 59)));
  EXPECT_EQ(c.object(), 42);
  // Clearing the object changes only the loaded copy, not the file.
  c.setObject(std::nullopt);
  EXPECT_FALSE(c.object());
}

TEST(Period, PresetsAndTheirMarks) {
  const QDate today(2024, 3, 10);
  const TPeriod y = PresetPeriod(1, today);
  EXPECT_EQ(y.start, QDateTime(QDate(2024, 3, 9), QTime(0, 0, 0, 0)));
  // Preset 1 is the whole previous day, ending at 23:59:59.999.
  EXPECT_EQ(y.finish, QDateTime(QDate(2024, 3, 9), QTime(23, 59, 59, 999)));
  EXPECT_EQ(MatchingPreset(y, today), 1);
  EXPECT_EQ(MatchingPreset(PresetPeriod(2, today), today), 2);
  TPeriod edited = y;
  edited.finish = QDateTime(QDate(2024, 3, 9), QTime(23, 0));
  // Moving the finish of a preset, here to 23:00, means it matches no preset.
  EXPECT_EQ(MatchingPreset(edited, today), -1);
  const TPeriod d = DefaultPeriod(QDateTime(today, QTime(14, 25, 3)));
  EXPECT_EQ(d.start, QDateTime(today, QTime(0, 0)));
  EXPECT_EQ(d.finish, QDateTime(today, QTime(14, 25, 3)));
}

}  // namespace
