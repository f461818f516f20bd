/*
 * Checks TIniFile against files written byte for byte: section and key names match without regard
 * to case, the first of duplicate sections or keys wins, and numbers accept hex forms. Saving
 * keeps layout, remarks, line ends and the encoding the file came in. Names that would not read
 * back are refused, and damaged files still load as far as they go. The last test covers
 * CheckSettingsFile, which reports a file that is not INI by its path and line number. readAll and
 * writeAll move raw bytes so each test controls exactly what the parser sees.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "shared/ini/inifile.h"
#include "shared/text/cp1251.h"

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// Fails through ASSERT, which in a helper ends only the helper, so the calling test goes on even
// if the file could not be written.
void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

}  // namespace

TEST(IniFile, ReadsWithWindowsRules) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.ini");
  writeAll(path,
           "; leading comment\r\n"
           "[Global]\r\n"
           "  WriteLogs = 0 \r\n"
           "Name=\"quoted value\"\r\n"
           "Hex=0x1F\r\n"
           "Dollar=$10\r\n"
           "Bad=12abc\r\n"
           "Yes=true\r\n"
           "Dup=first\r\n"
           "dup=second\r\n"
           "[global]\r\n"
           "Later=ignored\r\n");
  TIniFile ini(path);
  EXPECT_TRUE(ini.Loaded());
  struct Case { const char* key; QString text; int number; bool flag; };
  // Each key is read three ways: " 0 " is trimmed to 0, both 0x1F and $10 are hex (31 and 16),
  // "12abc" is no number and gives the default -1, and only the 0 reads as false against a default
  // of true; Dup finds the first value though the second spelling differs only in case.
  const Case kCases[] = {
      {"writelogs", "0", 0, false},
      {"NAME", "quoted value", -1, true},
      {"Hex", "0x1F", 31, true},
      {"Dollar", "$10", 16, true},
      {"Bad", "12abc", -1, true},
      {"Yes", "true", -1, true},
      {"Dup", "first", -1, true},
      {"Missing", "-", -1, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ini.ReadString("GLOBAL", c.key, "-"), c.text);
    EXPECT_EQ(ini.ReadInteger("Global", c.key, -1), c.number);
    EXPECT_EQ(ini.ReadBool("Global", c.key, true), c.flag);
  }
  // The first of two sections of the same name wins.
  EXPECT_EQ(ini.ReadString("Global", "Later", "-"), "-");
  // Keys keep their spelling from the file and their file order, and the second dup is not listed.
  EXPECT_EQ(ini.ReadSection("Global"),
            (QStringList{"WriteLogs", "Name", "Hex", "Dollar", "Bad", "Yes", "Dup"}));
}

TEST(IniFile, SavingKeepsOrderCommentsAndLineEnds) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.ini");
  // Lines end in CRLF, and B has a remark above it and a blank line after it, so the expected
  // bytes show exactly what a save may touch.
  writeAll(path, "; top\r\n[One]\r\nA=1\r\n; about B\r\nB=2\r\n\r\n[Two]\r\nC=3\r\n");
  TIniFile ini(path);
  ini.WriteString("one", "b", "20");   // changed in place, spelling kept
  ini.WriteString("ONE", "New", "x");  // after the last key of the section
  ini.WriteInteger("Three", "D", 4);   // a new section at the end
  // Deleting the only key of Two leaves an empty [Two] header, and the new section follows it
  // directly.
  ini.DeleteKey("Two", "C");
  ASSERT_TRUE(ini.UpdateFile()) << ini.LastError().toStdString();
  EXPECT_EQ(readAll(path),
            QByteArray("; top\r\n[One]\r\nA=1\r\n; about B\r\nB=20\r\nNew=x\r\n\r\n[Two]\r\n"
                       "[Three]\r\nD=4\r\n"));
  // EraseSection, again matched without case, drops the header too; the second save writes it
  // away.
  ini.EraseSection("two");
  EXPECT_FALSE(ini.SectionExists("Two"));
  EXPECT_TRUE(ini.SectionExists("three"));
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_EQ(TIniFile(path).ReadSections(), (QStringList{"One", "Three"}));
}

TEST(IniFile, WritesBackInTheEncodingItWasReadIn) {
  QTemporaryDir dir;
  struct Case { const char* name; QByteArray original; bool cp1251; };
  // A null original means no file is written first, so the new-file case starts from nothing and
  // saves in UTF-8; the cp1251 case must save without any UTF-8 bytes of the new value.
  const Case kCases[] = {
      {"cp1251", cp1251::encode(QStringLiteral("[Станция]\nИмя=Приёмник\n")), true},
      {"utf8", QStringLiteral("[Станция]\nИмя=Приёмник\n").toUtf8(), false},
      {"new file", QByteArray(), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name) + ".ini");
    if (!c.original.isNull()) writeAll(path, c.original);
    TIniFile ini(path);
    if (!c.original.isNull()) EXPECT_EQ(ini.ReadString("станция", "имя", ""), QStringLiteral("Приёмник"));
    ini.WriteString(QStringLiteral("Станция"), QStringLiteral("Порт"), QStringLiteral("ЖЖ"));
    ASSERT_TRUE(ini.UpdateFile());
    const QByteArray bytes = readAll(path);
    const QString expected = c.cp1251 ? cp1251::decode(bytes) : QString::fromUtf8(bytes);
    EXPECT_TRUE(expected.contains(QStringLiteral("Порт=ЖЖ")));
    EXPECT_EQ(bytes.contains(QStringLiteral("ЖЖ").toUtf8()), !c.cp1251);
    EXPECT_EQ(TIniFile(path).ReadString(QStringLiteral("Станция"), QStringLiteral("Порт"), ""),
              QStringLiteral("ЖЖ"));
  }
}

// A value with CR, LF and a header in it must not become extra lines: reading back finds no
// Injected section and Password as the only key. SetSecret makes the saved file mode 0600,
// readable and writable by its owner only; masking with 0777 drops the file-type bits.
TEST(IniFile, ValuesStayOneLineAndSecretsAreOwnerOnly) {
  QTemporaryDir dir;
  const QString path = dir.filePath("secret.ini");
  TIniFile ini(path);
  ini.SetSecret(true);
  ini.WriteString("S", "Password", "a\r\n[Injected]\nKey=1");
  ASSERT_TRUE(ini.UpdateFile());
  TIniFile back(path);
  EXPECT_FALSE(back.SectionExists("Injected"));
  EXPECT_EQ(back.ReadSection("S"), QStringList{"Password"});
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// WriteString returns false and stores nothing for names that would read back as something else,
// while the value with a ] is written as is; an empty section name is allowed, and ReadSections
// lists sections in the order they were first written.
TEST(IniFile, NamesThatWouldReadBackOtherwiseAreRefused) {
  QTemporaryDir dir;
  const QString path = dir.filePath("names.ini");
  struct Case { const char* section; const char* key; bool written; };
  const Case kCases[] = {
      {"Global", "Port", true},
      {"4-/dev/ttyS0", "EnableCOM.Checked", true},
      {"", "Top", true},                 // the unnamed section "[]"
      {"a]b", "Key", false},             // the header would end at the first "]"
      {"Global", "a=b", false},          // read back as key "a" with value "b=..."
      {"Global", ";Key", false},         // a remark
      {"Global", "#Key", false},
      {"Global", "[Key", false},         // a header when the value holds a "]"
      {"Glo\nbal", "Key", false},
      {"Global", "Ke\ry", false},
      {"Global", "  ", false},
  };
  TIniFile ini(path);
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.section) + " / " + c.key);
    EXPECT_EQ(ini.WriteString(c.section, c.key, "v]"), c.written);
    EXPECT_EQ(ini.ValueExists(c.section, c.key), c.written);
  }
  ASSERT_TRUE(ini.UpdateFile());
  const TIniFile back(path);
  for (const Case& c : kCases) {
    if (!c.written) continue;
    SCOPED_TRACE(std::string(c.section) + " / " + c.key);
    EXPECT_EQ(back.ReadString(c.section, c.key, "-"), "v]");
  }
  EXPECT_EQ(back.ReadSections(), (QStringList{"Global", "4-/dev/ttyS0", ""}));
}

TEST(IniFile, SavedFilesReadBackAsTheyWere) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    QByteArray original;
    const char* key;     // changed to value before saving (none when empty)
    QString value;
    const char* check;   // key read back
    QString expected;
  };
  const Case kCases[] = {
      // 0x98 has no cp1251 character; it must not turn into "?" on saving.
      {"unassigned byte", QByteArray("[S]\nA=x\x98y\nB=1\n"), "B", "2", "A",
       QStringLiteral("x\uFFFDy")},
      // The only byte that was not UTF-8 goes with the change; "Пё" in cp1251 is valid UTF-8.
      {"looks like utf8", cp1251::encode(QStringLiteral("[S]\nA=Пё\nB=Ж\n")), "B", "1", "A",
       QStringLiteral("Пё")},
      {"cp1251 stays", cp1251::encode(QStringLiteral("[S]\nA=Пароль\nB=1\n")), "B", "2", "A",
       QStringLiteral("Пароль")},
  };
  // Each case reads a value, changes a different key, saves and reads again, so the untouched
  // value must survive the save exactly.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name) + ".ini");
    writeAll(path, c.original);
    TIniFile ini(path);
    ASSERT_EQ(ini.ReadString("S", c.check, "-"), c.expected);
    EXPECT_TRUE(ini.WriteString("S", c.key, c.value));
    ASSERT_TRUE(ini.UpdateFile());
    const TIniFile back(path);
    EXPECT_EQ(back.ReadString("S", c.check, "-"), c.expected);
    EXPECT_EQ(back.ReadString("S", c.key, "-"), c.value);
  }
}

TEST(IniFile, BrokenFilesReadAsFarAsTheyGo) {
  QTemporaryDir dir;
  // 1 << 20 makes a value of 1048576 bytes, which must be read back whole.
  const QByteArray big(1 << 20, 'v');
  struct Case {
    const char* name;
    QByteArray bytes;
    QStringList sections;
    const char* key;  // in the first section
    QByteArray value;
  };
  // The unfinished last line or header is dropped; in the third case "[ ]" is the only section,
  // read with an empty name, and the value before the final CR is still 2. The garbage bytes are
  // given a length of 16 so the zero byte inside does not end them.
  const Case kCases[] = {
      {"truncated key", "[Global]\nPort=3057\nWriteLo", {"Global"}, "Port", "3057"},
      {"truncated header", "[Global]\nPort=1\n[Sta", {"Global"}, "Port", "1"},
      {"unclosed header", "[Glob\nx=1\n[ ]\ny=2\r", {""}, "y", "2"},
      {"oversized value", "[Global]\nBig=" + big + "\n", {"Global"}, "Big", big},
      {"garbage", QByteArray("\xff\xfe\x00\x01\x98\x14\x06=\n[\x98]\n\x01=\x02", 16), {"\uFFFD"}, "\x01", "\x02"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QString::fromLatin1(c.name) + ".ini");
    writeAll(path, c.bytes);
    TIniFile ini(path);
    EXPECT_TRUE(ini.Loaded());
    EXPECT_EQ(ini.ReadSections(), c.sections);
    // value(0) gives an empty section name when no section was read.
    EXPECT_EQ(ini.ReadString(c.sections.value(0), QString::fromUtf8(c.key), "-"), QString::fromLatin1(c.value));
    // Saving and loading again must give the same sections.
    ASSERT_TRUE(ini.UpdateFile(true));
    EXPECT_EQ(TIniFile(path).ReadSections(), c.sections);
  }
}

// A settings file a program refuses: its path, and the line that is not INI.
TEST(CheckSettingsFile, NamesPathAndLine) {
  struct Case {
    const char* content;  // nullptr: no file
    bool ok;
    const char* where;    // ":<line>:" expected in the error, or "" for none
  };
  const Case kCases[] = {
      {nullptr, true, ""},
      {"", true, ""},
      {"[Global]\nWriteLogs=1\n; comment\n# comment\n\n[form_Setup]\netMDB.Text=Vistrel\n", true, ""},
      {"[Global]\r\nWriteLogs=1\r\n", true, ""},
      {"[Global]\nWriteLogs=1\njunk line\n", false, ":3:"},
      {"[Global\nWriteLogs=1\n", false, ":1:"},
      {"[Global]\n=value\n", false, ":2:"},
      {"[A]\nx=1\n[B]\ny=2\nz\n", false, ":5:"},
  };
  QTemporaryDir dir;
  int n = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.content ? c.content : "(no file)");
    const QString path = dir.filePath(QStringLiteral("s%1.ini").arg(n++));
    if (c.content) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(c.content);
    }
    QString error;
    EXPECT_EQ(CheckSettingsFile(path, &error), c.ok) << error.toStdString();
    if (!c.ok) {
      EXPECT_TRUE(error.startsWith(path + QString::fromUtf8(c.where))) << error.toStdString();
    }
  }
  // A folder where the file should be cannot be read as one.
  QString error;
  // A folder at the path fails too, and the message still starts with that path.
  EXPECT_FALSE(CheckSettingsFile(dir.path(), &error));
  EXPECT_TRUE(error.startsWith(dir.path())) << error.toStdString();
}
