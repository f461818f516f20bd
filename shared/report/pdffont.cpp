/*
 * Builds a TrueType font for embedding in a PDF from a QRawFont. create checks the face and reads
 * its em size and glyph count. encode turns text into glyph-id strings and widths, marking each
 * glyph as used, and elide measures text without marking anything. write emits the font objects
 * from that record. Per-glyph vectors (used flag, width, first character) are filled lazily by
 * encode, glyphOf and widthOf, then read by subsetProgram, toUnicode and write, so write must come
 * after the last text is encoded. The u16-based readers return 0 for any offset outside a table,
 * so a short table reads as zeros.
 */
#include "shared/report/pdffont.h"

#include <QPointF>
#include <algorithm>

#include "shared/report/pdfcontent.h"
#include "shared/report/pdfdocument.h"

namespace {

constexpr int kMaxEncoded = 4096;  // texts kept encoded per font; a full cache starts over

// Reads a big-endian 16-bit value; an offset that does not leave two bytes, such as size-1, gives
// 0 rather than half a value.
quint16 u16(const QByteArray& b, qsizetype at) {
  if (at < 0 || at + 2 > b.size()) return 0;
  return quint16((uchar(b[at]) << 8) | uchar(b[at + 1]));
}
qint16 s16(const QByteArray& b, qsizetype at) { return qint16(u16(b, at)); }
// Built from two u16 reads, so a value that straddles the end of the table comes out partly zero.
quint32 u32(const QByteArray& b, qsizetype at) { return (quint32(u16(b, at)) << 16) | u16(b, at + 2); }

void append16(QByteArray& b, quint32 v) {
  b.append(char(v >> 8));
  b.append(char(v));
}
void append32(QByteArray& b, quint32 v) {
  append16(b, v >> 16);
  append16(b, v & 0xffff);
}
void set32(QByteArray& b, qsizetype at, quint32 v) {
  b[at] = char(v >> 24);
  b[at + 1] = char(v >> 16);
  b[at + 2] = char(v >> 8);
  b[at + 3] = char(v);
}

// Sums the table as big-endian 32-bit words, padding the last word with zero bytes, wrapping mod
// 2^32; e.g. bytes 01 02 03 04 05 06 add 0x01020304 and 0x05060000.
quint32 checksum(const QByteArray& table) {
  quint32 sum = 0;
  const qsizetype n = table.size();
  for (qsizetype i = 0; i < n; i += 4) {
    quint32 word = 0;
    for (int k = 0; k < 4; ++k) word = (word << 8) | (i + k < n ? uchar(table[i + k]) : 0);
    sum += word;
  }
  return sum;
}

// One glyph id of a glyph string, escaped for a PDF string literal (line ends would be read back
// as other bytes).
void appendGlyphByte(QByteArray& out, uchar b) {
  switch (b) {
    case '(': case ')': case '\\': out.append('\\'); out.append(char(b)); break;
    case '\r': out.append("\\r"); break;
    case '\n': out.append("\\n"); break;
    default: out.append(char(b));
  }
}

// Writes four uppercase hex digits, high nibble first; e.g. 0x1F4 gives 01F4.
void appendHex16(QByteArray& out, quint32 v) {
  static const char kHex[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out.append(kHex[(v >> shift) & 15]);
}

// A name usable after a slash: printable ASCII without delimiters.
QByteArray pdfName(const QString& text) {
  // Characters outside 33..126 and the listed delimiters are dropped rather than escaped, so the
  // result can be empty.
  QByteArray out;
  for (QChar c : text) {
    const char16_t u = c.unicode();
    if (u > 32 && u < 127 && !QByteArray("()<>[]{}/%#").contains(char(u))) out.append(char(u));
  }
  return out;
}

// Converts font units to thousandths of an em; e.g. -150 units at 2048 per em is qRound(-73.24) =
// -73.
int scaled(double fontUnits, int unitsPerEm) { return qRound(fontUnits * 1000.0 / unitsPerEm); }

}  // namespace

std::unique_ptr<TPdfFont> TPdfFont::create(const QRawFont& face, int objectId) {
  // Returns null without a pixel size or a head, maxp, loca or glyf table; head must be at least
  // 54 bytes because subsetProgram and write read it up to offset 51.
  if (!face.isValid() || face.pixelSize() <= 0) return nullptr;
  const QByteArray head = face.fontTable("head");
  const QByteArray maxp = face.fontTable("maxp");
  if (head.size() < 54 || maxp.size() < 6 || face.fontTable("loca").isEmpty() || face.fontTable("glyf").isEmpty())
    return nullptr;
  // unitsPerEm comes from head offset 18 and the glyph count from maxp offset 4; fonts with fewer
  // than 16 units per em are refused.
  const int unitsPerEm = u16(head, 18);
  const int glyphs = u16(maxp, 4);
  if (unitsPerEm < 16 || glyphs == 0) return nullptr;
  return std::unique_ptr<TPdfFont>(new TPdfFont(face, objectId, glyphs, unitsPerEm));
}

// m_glyphOfChar covers every BMP code point, with 0xffff meaning not yet looked up; the per-glyph
// vectors are sized by the glyph count, and glyphOf only returns ids below it.
TPdfFont::TPdfFont(const QRawFont& face, int objectId, int glyphCount, int unitsPerEm)
    : m_face(face),
      m_objectId(objectId),
      m_glyphCount(glyphCount),
      m_unitsPerEm(unitsPerEm),
      m_glyphOfChar(0x10000, 0xffff),
      m_width(size_t(glyphCount), -1),
      m_unicode(size_t(glyphCount), 0),
      m_used(size_t(glyphCount), false) {
  m_used[0] = true;  // .notdef is always in a font program
  readKerning();
}

// Pair kerning from the 'kern' table (horizontal format 0 subtables), as Qt's shaping applies it
// to the same fonts: without it long lines drift from where the painter puts their glyphs.
void TPdfFont::readKerning() {
  const QByteArray kern = m_face.fontTable("kern");
  // Only kern version 0 is read; any other version leaves m_kerning empty, so kerning always
  // returns 0.
  if (u16(kern, 0) != 0) return;  // only the common (Microsoft) layout
  const int tables = u16(kern, 2);
  qsizetype at = 4;
  for (int t = 0; t < tables && at + 6 <= kern.size(); ++t) {
    const qsizetype length = u16(kern, at + 2);
    const quint16 coverage = u16(kern, at + 4);
    // A subtable is used when its format byte is 0, the horizontal bit 0x1 is set, and neither
    // minimum (0x2) nor cross-stream (0x4) is set. Bit 0x8 makes its values replace earlier ones
    // instead of adding to them.
    const bool usable = (coverage >> 8) == 0 && (coverage & 0x1) && !(coverage & 0x6);
    if (usable) {
      const int pairs = u16(kern, at + 6);
      for (int i = 0; i < pairs; ++i) {
        // Pairs start 14 bytes into the subtable (a 6-byte header plus 8 search fields) and are 6
        // bytes each: left glyph, right glyph, value.
        const qsizetype p = at + 14 + qsizetype(i) * 6;
        if (p + 6 > kern.size()) break;
        const int value = scaled(s16(kern, p + 4), m_unitsPerEm);
        const quint32 key = (quint32(u16(kern, p)) << 16) | u16(kern, p + 2);
        if (coverage & 0x8) m_kerning[key] = value;
        else m_kerning[key] += value;
      }
    }
    // A length below 6 would not move past the subtable header, so the walk stops there.
    if (length < 6) break;
    at += length;
  }
}

int TPdfFont::kerning(quint32 left, quint32 right) const {
  if (m_kerning.isEmpty()) return 0;
  // The key holds the left glyph in its high 16 bits, as readKerning stores it.
  return m_kerning.value((left << 16) | right, 0);
}

quint32 TPdfFont::glyphOf(char32_t codePoint) {
  // Cached BMP lookups return at once; code points above the BMP are looked up again on every
  // call.
  if (codePoint < 0x10000 && m_glyphOfChar[codePoint] != 0xffff) return m_glyphOfChar[codePoint];
  QChar chars[2];
  int count = 1;
  if (QChar::requiresSurrogates(codePoint)) {
    chars[0] = QChar(QChar::highSurrogate(codePoint));
    chars[1] = QChar(QChar::lowSurrogate(codePoint));
    count = 2;
  } else {
    chars[0] = QChar(char16_t(codePoint));
  }
  quint32 glyphs[2] = {0, 0};
  int found = 2;
  // A failed or empty lookup, or an id at or past the glyph count, becomes glyph 0 (.notdef), so
  // the result always indexes the per-glyph vectors.
  if (!m_face.glyphIndexesForChars(chars, count, glyphs, &found) || found < 1) glyphs[0] = 0;
  const quint32 glyph = glyphs[0] < quint32(m_glyphCount) ? glyphs[0] : 0;
  if (codePoint < 0x10000) m_glyphOfChar[codePoint] = quint16(glyph);
  return glyph;
}

int TPdfFont::widthOf(quint32 glyph) {
  // The width is cached per glyph; -1 means not yet read.
  int& w = m_width[glyph];
  if (w < 0) {
    // Design advances: the same widths go into /W, so a text's width here is the width drawn.
    QPointF advance;
    m_face.advancesForGlyphIndexes(&glyph, &advance, 1, QRawFont::UseDesignMetrics);
    // The advance in pixels divided by the pixel size gives ems; e.g. 6.672 px at 12 px is 556
    // thousandths. Negative advances clamp to 0.
    w = qMax(0, qRound(advance.x() / m_face.pixelSize() * 1000.0));
  }
  return w;
}

const TPdfFont::Encoded& TPdfFont::encode(const QString& text) {
  auto it = m_encoded.constFind(text);
  if (it != m_encoded.cend()) return *it;
  // A full cache is cleared rather than pruned, which drops every reference handed out before.
  if (m_encoded.size() >= kMaxEncoded) m_encoded.clear();
  Encoded e;
  e.show.reserve(text.size() * 2 + 8);
  e.show.append('(');
  bool kerned = false;
  quint32 previous = 0;
  // Reads UTF-16 units directly; a lone surrogate is passed to glyphOf as its own code unit.
  const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    char32_t cp = s[i];
    if (QChar::isHighSurrogate(cp) && i + 1 < n && QChar::isLowSurrogate(s[i + 1])) {
      cp = QChar::surrogateToUcs4(s[i], s[i + 1]);
      ++i;
    }
    const quint32 g = glyphOf(cp);
    // Marking the glyph here is what puts it into the subset and /W. The first character seen for
    // a glyph becomes its ToUnicode entry; later characters mapping to the same glyph are ignored.
    m_used[g] = true;
    if (g != 0 && m_unicode[g] == 0) m_unicode[g] = cp;
    if (i > 0) {
      // With a kerning of -73 the current string closes, 73 is written, a new string opens, and
      // the width drops by 73.
      if (const int k = kerning(previous, g)) {
        // Text space moves back by a positive adjustment, so a kerning of k is written as -k.
        if (!kerned) e.show.prepend('[');
        // Once any pair is kerned, the whole show becomes a TJ array, because the bracket was
        // prepended to the start.
        kerned = true;
        e.show.append(") ");
        AppendPdfNumber(e.show, -k, 0);
        e.show.append(" (");
        e.width += k;
      }
    }
    e.width += widthOf(g);
    // Writes two bytes per glyph, high byte first; e.g. glyph 0x0128 gives 0x01 and 0x28, and the
    // second is written as \( because it is a parenthesis.
    appendGlyphByte(e.show, uchar(g >> 8));
    appendGlyphByte(e.show, uchar(g & 0xff));
    previous = g;
  }
  e.show.append(kerned ? ")]TJ" : ")Tj");
  return *m_encoded.insert(text, std::move(e));
}

QString TPdfFont::elide(const QString& text, int maxWidth) {
  // Uses U+2026 when the font maps it to a real glyph; otherwise uses three periods, measured as
  // three times the period's width.
  QString ellipsis(QChar(0x2026));
  int ellipsisWidth = 0;
  if (const quint32 g = glyphOf(0x2026)) ellipsisWidth = widthOf(g);
  else {
    ellipsis = QStringLiteral("...");
    ellipsisWidth = 3 * widthOf(glyphOf(u'.'));
  }
  // available goes negative when the ellipsis alone is wider than maxWidth; then the first
  // character already breaks the loop and only the ellipsis is returned.
  const int available = maxWidth - ellipsisWidth;
  const char16_t* s = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size();
  int width = 0;
  qsizetype cut = 0;
  quint32 previous = 0;
  for (qsizetype i = 0; i < n; ++i) {
    char32_t cp = s[i];
    qsizetype next = i + 1;
    if (QChar::isHighSurrogate(cp) && next < n && QChar::isLowSurrogate(s[next])) cp = QChar::surrogateToUcs4(s[i], s[next++]);
    const quint32 g = glyphOf(cp);
    width += widthOf(g) + (i > 0 ? kerning(previous, g) : 0);
    previous = g;
    // The character whose running width reaches available is left out. E.g. maxWidth 1500 with a
    // 1000-wide ellipsis leaves 500, so characters 278 and 278 wide keep only the first (556 >=
    // 500).
    if (width >= available) break;
    cut = next;
    // Setting i to next-1 lets the loop's ++i step past the low surrogate of a pair.
    i = next - 1;
  }
  return text.left(cut) + ellipsis;
}

QByteArray TPdfFont::subsetProgram(const std::vector<bool>& usedGlyphs) const {
  QByteArray head = m_face.fontTable("head");
  const QByteArray loca = m_face.fontTable("loca");
  const QByteArray glyf = m_face.fontTable("glyf");
  // indexToLocFormat is at head offset 50: non-zero means 32-bit loca offsets; zero means 16-bit
  // offsets stored halved.
  const bool longLoca = s16(head, 50) != 0;
  const int n = m_glyphCount;
  auto offsetOf = [&](int g) -> qint64 { return longLoca ? qint64(u32(loca, qsizetype(g) * 4)) : qint64(u16(loca, qsizetype(g) * 2)) * 2; };
  auto rangeOf = [&](int g, qint64* start, qint64* end) {
    *start = offsetOf(g);
    *end = offsetOf(g + 1);
    // Entries pointing past glyf, or ending before they start, are treated as empty glyphs.
    if (*start < 0 || *end > glyf.size() || *end < *start) *end = *start;  // a damaged entry: empty
  };

  // Glyphs drawn through composite glyphs stay too.
  std::vector<bool> used = usedGlyphs;
  // Works through a worklist: each used composite glyph adds its unmarked components, which are
  // examined in turn, so nested composites are followed too.
  std::vector<int> pending;
  for (int g = 0; g < n; ++g)
    if (used[size_t(g)]) pending.push_back(g);
  while (!pending.empty()) {
    const int g = pending.back();
    pending.pop_back();
    qint64 start, end;
    rangeOf(g, &start, &end);
    // Skips glyphs shorter than the 10-byte glyph header and simple glyphs, which have a
    // non-negative contour count.
    if (end - start < 10 || s16(glyf, start) >= 0) continue;
    qint64 at = start + 10;
    for (;;) {
      if (at + 4 > end) break;
      const quint16 flags = u16(glyf, at);
      const quint16 component = u16(glyf, at + 2);
      if (component < n && !used[component]) {
        used[component] = true;
        pending.push_back(component);
      }
      // A component record holds flags and a glyph id, then two arguments (2 bytes each if 0x0001
      // is set, else 1 byte each), then a scale of 2, 4 or 8 bytes. 0x0020 means another component
      // follows.
      at += 4 + ((flags & 0x0001) ? 4 : 2);
      if (flags & 0x0008) at += 2;
      else if (flags & 0x0040) at += 4;
      else if (flags & 0x0080) at += 8;
      if (!(flags & 0x0020)) break;
    }
  }

  // Unused glyphs become empty; the ids of the others stay as they are.
  QByteArray newGlyf;
  std::vector<qint64> offsets(size_t(n) + 1);
  const int align = longLoca ? 4 : 2;
  for (int g = 0; g < n; ++g) {
    offsets[size_t(g)] = newGlyf.size();
    // An unused glyph gets the same offset as the next one, so it has zero length and every glyph
    // id stays in place.
    if (!used[size_t(g)]) continue;
    qint64 start, end;
    rangeOf(g, &start, &end);
    newGlyf.append(glyf.constData() + start, end - start);
    while (newGlyf.size() % align) newGlyf.append('\0');
  }
  offsets[size_t(n)] = newGlyf.size();
  // The short loca stores offset/2 in 16 bits, so a glyf larger than 0x1ffff bytes forces the long
  // form even for a short-format source; head's format field is rewritten to match.
  const bool writeLong = longLoca || newGlyf.size() / 2 > 0xffff;
  QByteArray newLoca;
  for (qint64 o : offsets) {
    if (writeLong) append32(newLoca, quint32(o));
    else append16(newLoca, quint32(o / 2));
  }
  set32(head, 8, 0);  // checkSumAdjustment, set below
  // Writes indexToLocFormat as a big-endian 0 or 1.
  head[50] = 0;
  head[51] = writeLong ? 1 : 0;

  struct Table {
    const char* tag;
    QByteArray data;
  };
  std::vector<Table> tables;
  for (const char* tag : {"cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"}) {  // sorted
    QByteArray data = qstrcmp(tag, "glyf") == 0   ? newGlyf
                      : qstrcmp(tag, "loca") == 0 ? newLoca
                      : qstrcmp(tag, "head") == 0 ? head
                                                  : m_face.fontTable(tag);
    // Tables the face lacks are left out; the directory follows the tag order of the list.
    if (!data.isEmpty()) tables.push_back({tag, std::move(data)});
  }
  const int count = int(tables.size());
  // power is the largest power of two not above the table count. With 9 tables, power is 8 and
  // log2 is 3, giving searchRange 128, entrySelector 3 and rangeShift 16.
  int power = 1, log2 = 0;
  while (power * 2 <= count) {
    power *= 2;
    ++log2;
  }
  QByteArray font;
  append32(font, 0x00010000);
  append16(font, quint32(count));
  append16(font, quint32(power * 16));
  append16(font, quint32(log2));
  append16(font, quint32(count * 16 - power * 16));
  // Table data starts after the 12-byte header and 16 bytes per directory entry. Each offset is
  // rounded up to a multiple of 4 to match the padding written below.
  qint64 offset = 12 + 16 * count;
  qsizetype headOffset = 0;
  for (const Table& t : tables) {
    font.append(t.tag, 4);
    append32(font, checksum(t.data));
    append32(font, quint32(offset));
    append32(font, quint32(t.data.size()));
    if (qstrcmp(t.tag, "head") == 0) headOffset = offset;
    offset += (t.data.size() + 3) / 4 * 4;
  }
  for (const Table& t : tables) {
    font.append(t.data);
    while (font.size() % 4) font.append('\0');
  }
  // With checkSumAdjustment zeroed, the whole-font sum is subtracted from 0xB1B0AFBA and stored in
  // head, as TrueType defines it.
  if (headOffset) set32(font, headOffset + 8, 0xB1B0AFBAu - checksum(font));
  return font;
}

QByteArray TPdfFont::toUnicode() const {
  QByteArray entries;
  int inBlock = 0;
  QByteArray out(
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
  // Writes the pending entries as one bfchar block; it runs every 100 entries and once at the end.
  auto flush = [&] {
    if (!inBlock) return;
    AppendPdfNumber(out, inBlock, 0);
    out.append(" beginbfchar\n");
    out.append(entries);
    out.append("endbfchar\n");
    entries.clear();
    inBlock = 0;
  };
  // Glyph 0 is never mapped, and glyphs with no recorded character are skipped.
  for (int g = 1; g < m_glyphCount; ++g) {
    const char32_t cp = m_unicode[size_t(g)];
    if (!m_used[size_t(g)] || cp == 0) continue;
    entries.append('<');
    appendHex16(entries, quint32(g));
    entries.append("> <");
    // Characters beyond the BMP are written as their UTF-16 pair; e.g. U+1F600 becomes <D83DDE00>.
    if (QChar::requiresSurrogates(cp)) {
      appendHex16(entries, QChar::highSurrogate(cp));
      appendHex16(entries, QChar::lowSurrogate(cp));
    } else {
      appendHex16(entries, quint32(cp));
    }
    entries.append(">\n");
    if (++inBlock == 100) flush();  // a block holds at most 100 entries
  }
  flush();
  out.append("endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
  return out;
}

QByteArray TPdfFont::postScriptName() const {
  const QByteArray name = m_face.fontTable("name");
  // Name records are 12 bytes long and start at offset 6, and the string storage offset is at 4.
  // The first nameID 6 record that yields a non-empty name wins.
  const int count = u16(name, 2);
  const int strings = u16(name, 4);
  for (int i = 0; i < count; ++i) {
    const qsizetype rec = 6 + qsizetype(i) * 12;
    if (u16(name, rec + 6) != 6) continue;
    const int platform = u16(name, rec);
    const qsizetype length = u16(name, rec + 8);
    const qsizetype at = qsizetype(strings) + u16(name, rec + 10);
    if (at + length > name.size()) continue;
    QString text;
    // Platforms 3 and 0 hold UTF-16BE; any other platform is read as Latin-1.
    if (platform == 3 || platform == 0) {
      for (qsizetype k = 0; k + 1 < length; k += 2) text.append(QChar(char16_t(u16(name, at + k))));
    } else {
      text = QString::fromLatin1(name.constData() + at, length);
    }
    const QByteArray ps = pdfName(text);
    if (!ps.isEmpty()) return ps;
  }
  // Without a usable record, the name is family-style, with each part filtered the same way.
  const QByteArray fallback = pdfName(m_face.familyName()) + '-' + pdfName(m_face.styleName());
  return fallback;
}

void TPdfFont::write(TPdfDocument& doc) const {
  // All four numbers are reserved first so the objects can refer to each other before they are
  // written; the Type0 dictionary goes under the number given to create.
  const int cidFont = doc.reserve();
  const int descriptor = doc.reserve();
  const int program = doc.reserve();
  const int cmap = doc.reserve();

  // The subset's tag: six capitals that differ between different subsets of one face.
  size_t hash = 0;
  // The hash of the used glyph ids is written in base 26, six letters with the least significant
  // first; equal subsets of one face get equal tags.
  for (int g = 0; g < m_glyphCount; ++g)
    if (m_used[size_t(g)]) hash = hash * 1000003u + size_t(g);
  QByteArray name;
  for (int i = 0; i < 6; ++i) {
    name.append(char('A' + hash % 26));
    hash /= 26;
  }
  name.append('+');
  name.append(postScriptName());

  // The subset reflects m_used at the moment write runs.
  const QByteArray fontProgram = subsetProgram(m_used);
  QByteArray dict("/Length1 ");
  AppendPdfNumber(dict, double(fontProgram.size()), 0);
  doc.writeStream(program, dict, fontProgram, 6);

  const QByteArray head = m_face.fontTable("head");
  const QByteArray hhea = m_face.fontTable("hhea");
  const QByteArray os2 = m_face.fontTable("OS/2");
  const QByteArray post = m_face.fontTable("post");
  // The hhea ascender and descender are at offsets 4 and 6. The cap height comes from OS/2 offset
  // 88 when that table is version 2 or later and long enough; otherwise the ascent is used.
  const int ascent = scaled(s16(hhea, 4), m_unitsPerEm);
  const int descent = scaled(s16(hhea, 6), m_unitsPerEm);
  const int capHeight = u16(os2, 0) >= 2 && os2.size() >= 90 ? scaled(s16(os2, 88), m_unitsPerEm) : ascent;
  // post italicAngle is 16.16 fixed point; e.g. 0xFFF40000 reads as -12.0.
  const double italicAngle = qint32(u32(post, 4)) / 65536.0;
  QByteArray d("<< /Type /FontDescriptor /FontName /");
  d.append(name);
  // Flag 4 marks the font Symbolic; 68 adds the Italic flag (64) when the angle is not zero.
  d.append(italicAngle != 0 ? " /Flags 68 /FontBBox [" : " /Flags 4 /FontBBox [");
  // head xMin, yMin, xMax and yMax, at offsets 36 to 42, become the FontBBox.
  for (int at : {36, 38, 40, 42}) {
    AppendPdfNumber(d, scaled(s16(head, at), m_unitsPerEm), 0);
    d.append(' ');
  }
  d.append("] /ItalicAngle ");
  AppendPdfNumber(d, italicAngle, 2);
  d.append(" /Ascent ");
  AppendPdfNumber(d, ascent, 0);
  d.append(" /Descent ");
  AppendPdfNumber(d, descent, 0);
  d.append(" /CapHeight ");
  AppendPdfNumber(d, capHeight, 0);
  d.append(" /StemV 80 /FontFile2 ");
  AppendPdfNumber(d, program, 0);
  d.append(" 0 R >>");
  doc.writeObject(descriptor, d);

  // Widths of the glyphs used, in runs of consecutive ids.
  QByteArray w("[");
  // Writes runs of consecutive ids; e.g. used glyphs 3, 4, 5 and 9 give 3 [w3 w4 w5 ] 9 [w9 ].
  // Glyphs whose width was never read fall back to /DW 1000.
  for (int g = 0; g < m_glyphCount;) {
    if (!m_used[size_t(g)] || m_width[size_t(g)] < 0) {
      ++g;
      continue;
    }
    AppendPdfNumber(w, g, 0);
    w.append(" [");
    for (; g < m_glyphCount && m_used[size_t(g)] && m_width[size_t(g)] >= 0; ++g) {
      AppendPdfNumber(w, m_width[size_t(g)], 0);
      w.append(' ');
    }
    w.append("] ");
  }
  w.append(']');
  QByteArray cid("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /");
  cid.append(name);
  cid.append(" /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor ");
  AppendPdfNumber(cid, descriptor, 0);
  cid.append(" 0 R /CIDToGIDMap /Identity /DW 1000 /W ");
  cid.append(w);
  cid.append(" >>");
  doc.writeObject(cidFont, cid);

  doc.writeStream(cmap, QByteArray(), toUnicode(), 6);

  QByteArray type0("<< /Type /Font /Subtype /Type0 /BaseFont /");
  type0.append(name);
  type0.append(" /Encoding /Identity-H /DescendantFonts [");
  AppendPdfNumber(type0, cidFont, 0);
  type0.append(" 0 R] /ToUnicode ");
  AppendPdfNumber(type0, cmap, 0);
  type0.append(" 0 R >>");
  doc.writeObject(m_objectId, type0);
}
