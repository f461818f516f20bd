/*
 * Checks ResolveSoundFile and SoundFileProblem. ResolveSoundFile maps a configured sound path onto
 * the program folder. A relative path is joined to that folder even when the file is missing. An
 * absolute or Windows path is kept if it exists; otherwise a file with the same name in the
 * folder's sounds directory is used, and failing that the configured text is kept.
 * SoundFileProblem returns an empty string for a playable WAV file and otherwise a message naming
 * the problem.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "xqm6/core/soundfile.h"
#include "xqm6/core/xqmconfig.h"

namespace {

// The paths point into subfolders that QTemporaryDir does not create, so the parent folder is made
// first. The result is true only when every byte was written.
bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The configured defaults must be relative (no drive colon), resolve under the installed sounds
// folder, and name files that exist there and are playable.
TEST(SoundFile, DefaultsAreTheProgramFoldersSoundsAndTheyAreShipped) {
  const TXqmConfig c;
  const QString app = QStringLiteral(GX_INSTALL_DIR);
  for (const QString& configured : {c.soundAlarm, c.reminderAlarm}) {
    SCOPED_TRACE(configured.toStdString());
    EXPECT_FALSE(configured.contains(QLatin1Char(':'))) << "a Windows path as default";
    const QString path = ResolveSoundFile(configured, app);
    EXPECT_TRUE(path.startsWith(QDir::cleanPath(app) + QStringLiteral("/sounds/"))) << path.toStdString();
    EXPECT_EQ(SoundFileProblem(path), QString());
  }
}

TEST(SoundFile, PathsResolveAgainstTheProgramFolder) {
  QTemporaryDir app;
  ASSERT_TRUE(app.isValid());
  const QString shipped = app.filePath(QStringLiteral("sounds/alarm.wav"));
  ASSERT_TRUE(writeFile(shipped, "RIFF"));
  const QString elsewhere = app.filePath(QStringLiteral("mine/siren.wav"));
  ASSERT_TRUE(writeFile(elsewhere, "RIFF"));
  struct Case {
    const char* name;
    QString configured;
    QString expected;
  };
  // Both Windows-style paths miss on this machine. The one naming alarm.wav resolves to the
  // shipped copy, while bell.wav has no shipped copy and is returned unchanged.
  const Case kCases[] = {
      {"relative", QStringLiteral("sounds/alarm.wav"), shipped},
      {"old Windows path", QStringLiteral("c:\\xqm6\\sounds\\alarm.wav"), shipped},
      {"Windows path of a file not shipped", QStringLiteral("c:\\xqm6\\sounds\\bell.wav"), QStringLiteral("c:\\xqm6\\sounds\\bell.wav")},
      {"absolute, existing", elsewhere, elsewhere},
      {"absolute, missing here but shipped", QStringLiteral("/opt/old/alarm.wav"), shipped},
      {"relative, missing", QStringLiteral("sounds/none.wav"), app.filePath(QStringLiteral("sounds/none.wav"))},
      {"empty", QString(), QString()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ResolveSoundFile(c.configured, app.path()), c.expected);
  }
}

TEST(SoundFile, ProblemsAreNamed) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // ok.wav is a 24-byte header followed by 20 zero bytes. adpcm.wav differs only at byte 20, which
  // is set to 2, and the expected message carries that 2 in parentheses.
  QByteArray pcm("RIFF\x24\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0", 24);
  pcm += QByteArray(20, '\0');
  QByteArray adpcm = pcm;
  adpcm[20] = 0x02;
  ASSERT_TRUE(writeFile(dir.filePath("ok.wav"), pcm));
  ASSERT_TRUE(writeFile(dir.filePath("adpcm.wav"), adpcm));
  ASSERT_TRUE(writeFile(dir.filePath("text.wav"), "not a sound at all, just some words in a file"));
  // Four bytes are too few for a header, so short.wav gets the same message as the text file.
  ASSERT_TRUE(writeFile(dir.filePath("short.wav"), "RIFF"));
  struct Case {
    const char* file;
    const char* startsWith;  // empty: playable
  };
  const Case kCases[] = {
      {"ok.wav", ""},
      {"adpcm.wav", "Формат звука WAV не поддерживается (2)"},
      {"text.wav", "Файл не является звуком WAV"},
      {"short.wav", "Файл не является звуком WAV"},
      {"missing.wav", "Файл звука не найден"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    const QString problem = SoundFileProblem(dir.filePath(QString::fromUtf8(c.file)));
    // Only the start of a message is compared, so whatever follows it is free to vary.
    if (*c.startsWith == '\0') EXPECT_EQ(problem, QString());
    else EXPECT_TRUE(problem.startsWith(QString::fromUtf8(c.startsWith))) << problem.toStdString();
  }
  // An empty path has its own message, distinct from the one for a missing file.
  EXPECT_EQ(SoundFileProblem(QString()), QStringLiteral("Файл звука не задан"));
}

}  // namespace
