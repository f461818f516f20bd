#pragma once
#include <QString>
#include <QStringList>
#include <vector>

// An INI file with Windows semantics, kept in memory: sections and keys are matched without
// regard to case, the first of two equal sections or keys wins, values are trimmed and lose one
// pair of surrounding quotes. Saving keeps the order, the comments and the spelling of every
// line that was not changed. The file is read as UTF-8 when it is valid UTF-8, else as cp1251,
// and written back in the encoding it was read in (unassigned cp1251 bytes included); a new (or
// pure ASCII) file is written as UTF-8, and so is a changed cp1251 file whose bytes would read
// as UTF-8. Nothing reaches the disk before UpdateFile().
class TIniFile {
 public:
  enum class Encoding { Utf8, Cp1251 };

  // Reads the file when it exists; a missing file is an empty one.
  explicit TIniFile(const QString& fileName);

  QString FileName() const { return m_fileName; }
  // Re-reads the file from disk, dropping unsaved changes; false when it exists but cannot be read.
  bool Reload();
  // True when the file existed and was read.
  bool Loaded() const { return m_loaded; }

  QString ReadString(const QString& section, const QString& key, const QString& def) const;
  // Decimal, or hexadecimal with "0x" or "$"; anything else gives def.
  int ReadInteger(const QString& section, const QString& key, int def) const;
  // "1"/"0" and "true"/"false" (any case); a number other than 0 is true; anything else gives def.
  bool ReadBool(const QString& section, const QString& key, bool def) const;

  // Line breaks in the value become spaces. False, and nothing written, when the section or key
  // could not be read back as written (see Writable).
  bool WriteString(const QString& section, const QString& key, const QString& value);
  bool WriteInteger(const QString& section, const QString& key, int value);
  bool WriteBool(const QString& section, const QString& key, bool value);  // "1" or "0"
  // A section name without "]" and line breaks, and a non-empty key without "=" and line breaks
  // that starts with none of ";", "#", "[".
  static bool Writable(const QString& section, const QString& key);

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& key) const;
  QStringList ReadSections() const;                         // names in file order
  QStringList ReadSection(const QString& section) const;    // keys in file order
  void EraseSection(const QString& section);
  void DeleteKey(const QString& section, const QString& key);

  // A file that holds a secret (a password) is written with mode 0600.
  void SetSecret(bool secret) { m_secret = secret; }
  Encoding encoding() const { return m_encoding; }
  void SetEncoding(Encoding e) { m_encoding = e; }
  bool Modified() const { return m_modified; }

  // Writes the file (atomically: a temporary file renamed over it) when anything changed, or
  // always when force is set. False, with LastError(), when it cannot be written.
  bool UpdateFile(bool force = false);
  QString LastError() const { return m_error; }
  // The first line that is neither blank, a comment, a [section] nor key=value (1-based, 0 when
  // every line is one of those), and its text. Reading goes past such lines, as Windows does;
  // a program that wants its settings exact refuses the file (CheckSettingsFile).
  int FirstBadLine() const { return m_badLine; }
  QString BadLineText() const { return m_badText; }

 private:
  struct Line {
    QString raw;     // the line as read or written, without its line break
    QString key;     // empty for comments, blank lines and lines without '='
    QString value;
  };
  struct Section {
    QString name;
    QString header;  // the "[name]" line as read; empty for the lines before the first section
    std::vector<Line> lines;
  };

  void parse(const QString& text);
  const Section* findSection(const QString& name) const;
  Section* findSection(const QString& name);
  static const Line* findKey(const Section& s, const QString& key);

  QString m_fileName;
  std::vector<Section> m_sections;  // m_sections[0] holds the lines before the first header
  Encoding m_encoding = Encoding::Utf8;
  bool m_bom = false;
  QString m_eol = QStringLiteral("\n");
  int m_badLine = 0;
  QString m_badText;
  bool m_loaded = false;
  bool m_modified = false;
  bool m_secret = false;
  QString m_error;
};

// A settings file a program is about to use: true when it is missing (the defaults apply) or read
// in full; otherwise false with "<path>: <reason>" or "<path>:<line>: <reason>" in *error.
bool CheckSettingsFile(const QString& path, QString* error);
