// INI files of existing installations (cp1251 or UTF-8, any line ends): read, saved unchanged,
// changed and saved again, and read back each time.
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include "shared/ini/inifile.h"
#include "tests/fuzz/fuzzcheck.h"

namespace {

using Values = QMap<QString, QString>;  // "section\nkey" (lower case) -> value

// Never a value: values are single lines.
const QString kMissing = QStringLiteral("\n");

Values valuesOf(const TIniFile& ini) {
  Values v;
  const QStringList sections = ini.ReadSections();
  for (const QString& s : sections) {
    FUZZ_CHECK(ini.SectionExists(s));
    for (const QString& k : ini.ReadSection(s)) {
      FUZZ_CHECK(ini.ValueExists(s, k));
      const QString value = ini.ReadString(s, k, kMissing);
      FUZZ_CHECK(value != kMissing && !value.contains(QLatin1Char('\n')));
      v.insert(s.toLower() + kMissing + k.toLower(), value);
    }
  }
  return v;
}

// Characters a changed value or a new name is made of: plain text, Cyrillic, and the ones
// the file format gives a meaning to.
QString textOf(const QByteArray& bytes) {
  static const QString kAlphabet = QStringLiteral("aZ09 _.=;#[]\"'\tПрё\r\n");
  QString t;
  for (char b : bytes) t += kAlphabet.at(static_cast<unsigned char>(b) % kAlphabet.size());
  return t;
}

// A value the reader gives back unchanged: one line, trimmed, not quoted.
bool readsBack(const QString& v) {
  if (v.contains(QLatin1Char('\r')) || v.contains(QLatin1Char('\n')) || v != v.trimmed()) return false;
  return !(v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front());
}

QString path() {
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/gx-fuzz-ini-XXXXXX"));
  return dir.filePath(QStringLiteral("fuzz.ini"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzInput in(data, size);
  const QString file = path();
  {
    QFile f(file);
    FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(in.all());
  }
  TIniFile ini(file);
  FUZZ_CHECK(ini.Loaded());
  const Values read = valuesOf(ini);
  ini.ReadInteger(QStringLiteral("Global"), QStringLiteral("Port"), 0);
  ini.ReadBool(QStringLiteral("Global"), QStringLiteral("WriteLogs"), false);

  // Saved unchanged, it reads back the same.
  FUZZ_CHECK(ini.UpdateFile(true));
  FUZZ_CHECK(valuesOf(TIniFile(file)) == read);

  // Keys changed (a few at most) and one new key: those read back as written, the rest as before;
  // a name the format cannot hold is refused.
  Values expected = read;
  int n = 0;
  for (const QString& s : ini.ReadSections()) {
    for (const QString& k : ini.ReadSection(s)) {
      if (++n > 8) break;
      const QString v = textOf(in.all().mid(n * 3, 1 + n));
      if (!ini.WriteString(s, k, v)) {
        FUZZ_CHECK(!TIniFile::Writable(s, k));
        continue;
      }
      QString written = v;
      written.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
      if (readsBack(written)) expected.insert(s.toLower() + kMissing + k.toLower(), written);
      else expected.remove(s.toLower() + kMissing + k.toLower());
    }
  }
  const QString section = textOf(in.all().left(4));
  const QString key = textOf(in.all().right(3));
  if (ini.WriteString(section, key, QStringLiteral("new")))
    expected.insert(section.trimmed().toLower() + kMissing + key.trimmed().toLower(), QStringLiteral("new"));
  FUZZ_CHECK(ini.UpdateFile());

  const Values got = valuesOf(TIniFile(file));
  for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
    const QString value = got.value(it.key(), kMissing);
    if (value != it.value())
      std::fprintf(stderr, "[%s] read back as \"%s\", written \"%s\"\n",
                   qPrintable(QString(it.key()).replace(kMissing, QStringLiteral("] "))),
                   qPrintable(value), qPrintable(it.value()));
    FUZZ_CHECK(value == it.value());
  }
  return 0;
}
