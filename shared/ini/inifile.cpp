/*
 * Keeps an INI file as a list of sections that hold their original lines, so writing it back keeps
 * comments, blank lines, order and line endings. Reload reads the bytes, takes them as UTF-8 when
 * they decode without error and as cp1251 otherwise, and parse splits the text into sections.
 * Section 0 holds the lines before the first header. Section and key lookups ignore case and
 * return the first match. Writes change lines in memory and set m_modified; UpdateFile renders
 * every line in the encoding that was read and replaces the file by renaming a temporary file into
 * place.
 */
#include "shared/ini/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QTemporaryFile>

#include <cstdio>

#include "shared/text/cp1251.h"

namespace {

// Only a matching pair is removed: "a" and 'a' give a, while "a' stays as it is. Spaces inside the
// quotes are kept.
QString unquote(QString v) {
  v = v.trimmed();
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.mid(1, v.size() - 2);
  return v;
}

// Whether a read would take these bytes for UTF-8 rather than cp1251 (pure ASCII reads the same
// either way).
bool readAsUtf8(const QByteArray& bytes) {
  bool ascii = true;
  for (char c : bytes) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) return false;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(bytes);  // decode() only converts when its result is taken
  return !text.isNull() && !utf8.hasError();
}

}  // namespace

TIniFile::TIniFile(const QString& fileName) : m_fileName(fileName) { Reload(); }

bool TIniFile::Reload() {
  m_sections.clear();
  // Section 0 is the unnamed part before any header; it is present even when the file is missing.
  m_sections.push_back(Section{});
  m_loaded = false;
  m_modified = false;
  m_bom = false;
  m_encoding = Encoding::Utf8;
  m_error.clear();
  m_badLine = 0;
  m_badText.clear();
  QFile f(m_fileName);
  // A missing file is not an error: the object starts empty, m_loaded stays false and UpdateFile
  // creates the file.
  if (!f.exists()) return true;
  if (!f.open(QIODevice::ReadOnly)) {
    m_error = f.errorString();
    return false;
  }
  const QByteArray bytes = f.readAll();
  QString text;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString asUtf8 = utf8.decode(bytes);
  // Any bytes valid as UTF-8 are read as UTF-8, including a cp1251 file whose non-ASCII bytes
  // happen to form valid UTF-8. The BOM is dropped from the text but remembered, so UpdateFile
  // writes it again.
  if (!utf8.hasError()) {
    text = asUtf8;
    m_bom = text.startsWith(QChar(0xFEFF));
    if (m_bom) text.remove(0, 1);
    m_encoding = Encoding::Utf8;
  } else {
    text = cp1251::decode(bytes);
    m_encoding = Encoding::Cp1251;
  }
  // A single CRLF anywhere in the file makes every line end in CRLF when it is written.
  m_eol = bytes.contains("\r\n") ? QStringLiteral("\r\n") : QStringLiteral("\n");
  parse(text);
  m_loaded = true;
  return true;
}

void TIniFile::parse(const QString& text) {
  QString normalised = text;
  normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  normalised.replace(QChar('\r'), QChar('\n'));
  QStringList lines = normalised.split(QChar('\n'));
  // Without this, a file ending in a line break would gain one empty line on every save.
  if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();  // the final line break
  int number = 0;
  for (const QString& raw : lines) {
    ++number;
    const QString t = raw.trimmed();
    // A line starting with "[" but holding no "]" falls through and is parsed as an ordinary line.
    if (t.startsWith('[')) {
      const int close = t.indexOf(']');
      if (close > 0) {
        m_sections.push_back(Section{t.mid(1, close - 1).trimmed(), raw, {}});
        continue;
      }
    }
    Line line{raw, {}, {}};
    if (!t.startsWith(';') && !t.startsWith('#')) {
      // The key ends at the first "=" in the raw line, so "a=b=c" gives key a and value b=c. A
      // line with nothing before "=" gets no key.
      const int eq = raw.indexOf('=');
      if (eq > 0 && !raw.left(eq).trimmed().isEmpty()) {
        line.key = raw.left(eq).trimmed();
        line.value = unquote(raw.mid(eq + 1));
      }
    }
    // Only the first offending line is recorded, cut to 80 characters. Such lines are still kept,
    // so they are written back unchanged.
    if (m_badLine == 0 && !t.isEmpty() && !t.startsWith(';') && !t.startsWith('#') && line.key.isEmpty()) {
      m_badLine = number;
      m_badText = t.left(80);
    }
    m_sections.back().lines.push_back(line);
  }
}

const TIniFile::Section* TIniFile::findSection(const QString& name) const {
  const QString n = name.trimmed();
  // The search starts at 1, so the unnamed section 0 cannot be found by name.
  for (size_t i = 1; i < m_sections.size(); ++i)
    if (m_sections[i].name.compare(n, Qt::CaseInsensitive) == 0) return &m_sections[i];
  return nullptr;
}

TIniFile::Section* TIniFile::findSection(const QString& name) {
  return const_cast<Section*>(static_cast<const TIniFile*>(this)->findSection(name));
}

const TIniFile::Line* TIniFile::findKey(const Section& s, const QString& key) {
  const QString k = key.trimmed();
  for (const Line& l : s.lines)
    if (!l.key.isEmpty() && l.key.compare(k, Qt::CaseInsensitive) == 0) return &l;
  return nullptr;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
  const Section* s = findSection(section);
  if (!s) return def;
  const Line* l = findKey(*s, key);
  return l ? l->value : def;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
  const QString v = ReadString(section, key, QString()).trimmed();
  if (v.isEmpty()) return def;
  bool ok = false;
  int r = 0;
  // "0x1F" and "$1F" both give 31, "12" gives 12, and "12abc" gives def.
  if (v.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
    r = v.mid(2).toInt(&ok, 16);
  else if (v.startsWith('$'))
    r = v.mid(1).toInt(&ok, 16);
  else
    r = v.toInt(&ok, 10);
  return ok ? r : def;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
  const QString v = ReadString(section, key, QString()).trimmed();
  // Besides true and false in any case, any integer is accepted: "0" gives false and "-3" gives
  // true. Anything else, empty included, gives def.
  if (v.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) return true;
  if (v.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) return false;
  bool ok = false;
  const long long n = v.toLongLong(&ok);
  return ok ? n != 0 : def;
}

bool TIniFile::Writable(const QString& section, const QString& key) {
  const QString s = section.trimmed();
  const QString k = key.trimmed();
  // A "]" would end the header early; "=" would end the key; ";", "#" and "[" would make the
  // line a remark or a header; a line break would start a new line. Read back, any of them
  // gives another section or key than the one written.
  if (s.contains(QChar(']')) || s.contains(QChar('\r')) || s.contains(QChar('\n'))) return false;
  if (k.isEmpty() || k.contains(QChar('=')) || k.contains(QChar('\r')) || k.contains(QChar('\n')))
    return false;
  return !k.startsWith(QChar(';')) && !k.startsWith(QChar('#')) && !k.startsWith(QChar('['));
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  if (!Writable(section, key)) return false;
  const QString k = key.trimmed();
  // A value is one line; line breaks would start new keys when read back.
  QString v = value;
  v.replace(QChar('\r'), QChar(' ')).replace(QChar('\n'), QChar(' '));
  Section* s = findSection(section);
  if (!s) {
    // A new section goes at the end of the file, with a header built from the trimmed name.
    m_sections.push_back(Section{section.trimmed(), QLatin1Char('[') + section.trimmed() + QLatin1Char(']'), {}});
    s = &m_sections.back();
  }
  for (Line& l : s->lines) {
    if (!l.key.isEmpty() && l.key.compare(k, Qt::CaseInsensitive) == 0) {
      // Writing the same value leaves m_modified unchanged. A changed line is rewritten as
      // key=value, dropping its spacing, quotes and anything else that was on it.
      if (l.value == v) return true;
      l.value = v;
      l.raw = l.key + QLatin1Char('=') + v;
      m_modified = true;
      return true;
    }
  }
  // New keys go after the last key of the section, before any trailing blank or comment lines.
  auto pos = s->lines.end();
  while (pos != s->lines.begin() && (pos - 1)->key.isEmpty()) --pos;
  // With the lines "a=1", "" and "; note", the new key goes between "a=1" and the blank line.
  s->lines.insert(pos, Line{k + QLatin1Char('=') + v, k, v});
  m_modified = true;
  return true;
}

bool TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
  return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
  return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString& section) const { return findSection(section) != nullptr; }

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
  const Section* s = findSection(section);
  return s && findKey(*s, key);
}

QStringList TIniFile::ReadSections() const {
  QStringList r;
  for (size_t i = 1; i < m_sections.size(); ++i) {
    bool seen = false;
    // A section repeated in the file, in any case, is listed once, in the spelling it first has.
    for (const QString& n : r) seen = seen || n.compare(m_sections[i].name, Qt::CaseInsensitive) == 0;
    if (!seen) r << m_sections[i].name;
  }
  return r;
}

QStringList TIniFile::ReadSection(const QString& section) const {
  QStringList r;
  if (const Section* s = findSection(section))
    for (const Line& l : s->lines)
      if (!l.key.isEmpty() && !r.contains(l.key, Qt::CaseInsensitive)) r << l.key;
  return r;
}

void TIniFile::EraseSection(const QString& section) {
  const QString n = section.trimmed();
  // Every section of that name is removed, not only the first; i is advanced only when nothing was
  // erased.
  for (size_t i = 1; i < m_sections.size();) {
    if (m_sections[i].name.compare(n, Qt::CaseInsensitive) == 0) {
      m_sections.erase(m_sections.begin() + static_cast<long>(i));
      m_modified = true;
    } else {
      ++i;
    }
  }
}

void TIniFile::DeleteKey(const QString& section, const QString& key) {
  Section* s = findSection(section);
  if (!s) return;
  const QString k = key.trimmed();
  for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
    if (!it->key.isEmpty() && it->key.compare(k, Qt::CaseInsensitive) == 0) {
      // Only the first matching key is removed; the return right after erase keeps the invalidated
      // iterator from being used.
      s->lines.erase(it);
      m_modified = true;
      return;
    }
  }
}

bool TIniFile::UpdateFile(bool force) {
  m_error.clear();
  if (!m_modified && !force) return true;
  QString text;
  for (size_t i = 0; i < m_sections.size(); ++i) {
    const Section& s = m_sections[i];
    // Section 0 has no header. Every other section writes its stored header line, either as it was
    // read or as WriteString built it.
    if (i > 0) text += s.header + m_eol;
    for (const Line& l : s.lines) text += l.raw + m_eol;
  }
  QByteArray bytes;
  if (m_encoding == Encoding::Cp1251) {
    bytes = cp1251::encode(text);
    // The one byte cp1251 leaves unassigned was read as U+FFFD: it goes back as it came.
    for (qsizetype i = 0; i < text.size(); ++i)
      if (text.at(i) == QChar(0xFFFD)) bytes[i] = '\x98';
    // Changed lines can leave cp1251 bytes that happen to be valid UTF-8, which the next read
    // would take for UTF-8: such a file is written as UTF-8, so it reads back as it was.
    if (readAsUtf8(bytes)) {
      m_encoding = Encoding::Utf8;
      bytes.clear();
    }
  }
  if (m_encoding == Encoding::Utf8) {
    if (m_bom) bytes = QByteArray("\xEF\xBB\xBF");
    bytes += text.toUtf8();
  }

  const QFileInfo target(m_fileName);
  // The temporary file is created in the target's folder, so rename stays on one filesystem and
  // replaces the target in one step.
  QTemporaryFile tmp(target.absolutePath() + QLatin1String("/.") + target.fileName() +
                     QLatin1String(".XXXXXX"));
  tmp.setAutoRemove(true);
  if (!tmp.open()) {  // created with mode 0600
    m_error = QStringLiteral("cannot write %1: %2").arg(m_fileName, tmp.errorString());
    return false;
  }
  if (tmp.write(bytes) != bytes.size() || !tmp.flush()) {
    m_error = QStringLiteral("cannot write %1: %2").arg(m_fileName, tmp.errorString());
    return false;
  }
  // When m_secret is set the file keeps the 0600 mode of the temporary file. Otherwise an existing
  // file's permissions are copied, and a new file gets 0644.
  if (!m_secret) {
    QFileDevice::Permissions perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (target.exists()) perms = QFile::permissions(m_fileName);
    tmp.setPermissions(perms);
  }
  tmp.close();
  const QByteArray from = QFile::encodeName(tmp.fileName());
  const QByteArray to = QFile::encodeName(m_fileName);
  // On failure the temporary file is still removed automatically when tmp goes out of scope.
  if (std::rename(from.constData(), to.constData()) != 0) {
    m_error = QStringLiteral("cannot replace %1").arg(m_fileName);
    return false;
  }
  // After the rename the temporary name no longer exists, so auto-removal is turned off.
  tmp.setAutoRemove(false);
  m_modified = false;
  m_loaded = true;
  return true;
}

bool CheckSettingsFile(const QString& path, QString* error) {
  const QFileInfo info(path);
  // A missing file passes, because TIniFile treats it as empty.
  if (!info.exists()) return true;
  if (info.isDir()) {
    if (error) *error = path + QStringLiteral(": is a folder, not a settings file");
    return false;
  }
  TIniFile ini(path);
  if (!ini.Loaded()) {
    if (error) *error = path + QStringLiteral(": cannot be read: ") + ini.LastError();
    return false;
  }
  // The first bad line is reported as path:line, followed by its text.
  if (ini.FirstBadLine() > 0) {
    if (error)
      *error = QStringLiteral("%1:%2: not a [section], key=value or comment line: %3")
                   .arg(path).arg(ini.FirstBadLine()).arg(ini.BadLineText());
    return false;
  }
  return true;
}
