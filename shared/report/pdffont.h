#pragma once
#include <QByteArray>
#include <QHash>
#include <QRawFont>
#include <QString>
#include <memory>
#include <vector>

class TPdfDocument;

// One TrueType face embedded in a PDF as a Type0 font: glyph ids are the character codes
// (Identity-H), the font program is a subset of the face with the glyphs the document used (ids
// unchanged), with their widths and a ToUnicode map so that the text can be read back. Texts are
// encoded as they come; the font objects are written at the end, when the subset is known.
class TPdfFont {
 public:
  // A text ready for a content stream: the operator that shows it ("(...)Tj", or "[(..) 45 (..)]TJ"
  // where pairs of glyphs are kerned) and its advance in thousandths of the font size.
  struct Encoded {
    QByteArray show;
    int width = 0;
  };

  // Null when the face has no TrueType outlines ('glyf'), which this font program cannot hold.
  static std::unique_ptr<TPdfFont> create(const QRawFont& face, int objectId);

  int objectId() const { return m_objectId; }
  // Encodes a text (cached per text: a report prints the same names and numbers again and again).
  // The reference holds until the next call.
  const Encoded& encode(const QString& text);
  // The longest start of text that fits in maxWidth (thousandths of the font size) with "…"
  // after it, as Qt's right elision cuts it.
  QString elide(const QString& text, int maxWidth);
  // The font program embedded: the face's TrueType tables with every glyph not used so far
  // emptied (components of composite glyphs kept), glyph ids unchanged.
  QByteArray subsetProgram() const { return subsetProgram(m_used); }
  // Writes the font's objects (Type0, CIDFontType2, descriptor, subset program, ToUnicode).
  void write(TPdfDocument& doc) const;

 private:
  TPdfFont(const QRawFont& face, int objectId, int glyphCount, int unitsPerEm);
  quint32 glyphOf(char32_t codePoint);
  int widthOf(quint32 glyph);
  int kerning(quint32 left, quint32 right) const;
  void readKerning();
  QByteArray subsetProgram(const std::vector<bool>& used) const;
  QByteArray toUnicode() const;
  QByteArray postScriptName() const;

  QRawFont m_face;
  int m_objectId;
  int m_glyphCount;
  int m_unitsPerEm;
  std::vector<quint16> m_glyphOfChar;  // BMP characters, 0xffff: not looked up yet
  std::vector<int> m_width;            // by glyph, thousandths of an em; -1: not looked up yet
  std::vector<char32_t> m_unicode;     // by glyph: the character it was used for
  std::vector<bool> m_used;
  QHash<quint32, int> m_kerning;  // (left << 16 | right) -> thousandths of an em
  QHash<QString, Encoded> m_encoded;
};
