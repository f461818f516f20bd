// The embedded font: the subset program loads as a font with the same glyph ids, the glyphs used
// (and the parts of composite ones) drawn as in the face and the others empty; widths and
// elision measured as the face measures.
#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QRawFont>
#include <gtest/gtest.h>

#include "shared/report/pdffont.h"

namespace {

quint16 U16(const QByteArray& b, qsizetype at) { return quint16((uchar(b[at]) << 8) | uchar(b[at + 1])); }

QRawFont Face() {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(40);
  return QRawFont::fromFont(f);
}

quint32 GlyphOf(const QRawFont& face, char32_t c) { return face.glyphIndexesForString(QString::fromUcs4(&c, 1)).value(0); }

// The first letter of Latin-1 and Latin Extended-A that the face builds from other glyphs.
char32_t CompositeLetter(const QRawFont& face) {
  const QByteArray head = face.fontTable("head"), loca = face.fontTable("loca"), glyf = face.fontTable("glyf");
  const bool longLoca = U16(head, 50) != 0;
  for (char32_t c = 0xC0; c < 0x180; ++c) {
    const quint32 g = GlyphOf(face, c);
    const qint64 at = longLoca ? (qint64(U16(loca, g * 4)) << 16 | U16(loca, g * 4 + 2)) : qint64(U16(loca, g * 2)) * 2;
    if (g && at + 2 <= glyf.size() && qint16(U16(glyf, at)) < 0) return c;
  }
  return 0;
}

// Design advance of a glyph in thousandths of an em, from the face's own tables.
int Advance(const QRawFont& face, quint32 glyph) {
  const QByteArray hhea = face.fontTable("hhea"), hmtx = face.fontTable("hmtx"), head = face.fontTable("head");
  const quint32 metrics = U16(hhea, 34);
  const quint32 i = glyph < metrics ? glyph : metrics - 1;
  return qRound(U16(hmtx, i * 4) * 1000.0 / U16(head, 18));
}

TEST(PdfFont, SubsetKeepsGlyphIdsUsedGlyphsAndComponents) {
  const QRawFont face = Face();
  ASSERT_TRUE(face.isValid());
  const char32_t composite = CompositeLetter(face);
  ASSERT_NE(composite, 0u) << "no composite glyph found in the face";
  auto font = TPdfFont::create(face, 1);
  ASSERT_TRUE(font);
  font->encode(QStringLiteral("Ая") + QString::fromUcs4(&composite, 1));
  const QByteArray program = font->subsetProgram();
  EXPECT_LT(program.size(), face.fontTable("glyf").size() / 5);
  QRawFont subset(program, 40);
  ASSERT_TRUE(subset.isValid());
  struct Case {
    char32_t c;
    bool kept;
  };
  const Case kCases[] = {{U'А', true}, {U'я', true}, {composite, true}, {U'Z', false}, {U'ж', false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(QString::fromUcs4(&c.c, 1).toStdString());
    const quint32 g = GlyphOf(face, c.c);
    ASSERT_NE(g, 0u);
    const QPainterPath original = face.pathForGlyph(g);
    ASSERT_FALSE(original.isEmpty());
    const QPainterPath inSubset = subset.pathForGlyph(g);
    if (c.kept) {
      EXPECT_EQ(inSubset.elementCount(), original.elementCount());
      EXPECT_EQ(inSubset.boundingRect(), original.boundingRect());
    } else {
      EXPECT_TRUE(inSubset.isEmpty());
    }
  }
}

TEST(PdfFont, WidthsAreTheFacesShapedAdvancesAndElisionCutsToFit) {
  const QRawFont face = Face();
  auto font = TPdfFont::create(face, 1);
  ASSERT_TRUE(font);
  // Qt's own shaping (kerning included) at 1000 pixels measures in thousandths of an em.
  QFont big(QStringLiteral("DejaVu Sans"));
  big.setPixelSize(1000);
  const QFontMetricsF qt(big);
  struct Case {
    QString text;
    bool kerned;  // holds pairs the face kerns
  };
  const Case kCases[] = {{QStringLiteral("Охрана 1234"), false}, {QStringLiteral("AVAV To Ty"), true},
                         {QStringLiteral("Съешь же ещё этих мягких булок"), false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text.toStdString());
    const TPdfFont::Encoded e = font->encode(c.text);
    EXPECT_NEAR(e.width, qt.horizontalAdvance(c.text), c.text.size());
    int unkerned = 0;
    for (quint32 g : face.glyphIndexesForString(c.text)) unkerned += Advance(face, g);
    if (c.kerned) {
      EXPECT_LT(e.width, unkerned - 50);
      EXPECT_TRUE(e.show.startsWith("[(") && e.show.endsWith(")]TJ")) << e.show.toStdString();
    } else {
      EXPECT_TRUE(e.show.startsWith("(") && e.show.endsWith(")Tj")) << e.show.toStdString();
    }
  }
  // The longest start that fits with the ellipsis, for a range of widths.
  const QString text = kCases[1].text;
  const int full = font->encode(text).width;
  const int ellipsis = font->encode(QStringLiteral("…")).width;
  for (int max : {ellipsis, ellipsis + 300, 2000, 4000, full - 1}) {
    SCOPED_TRACE(max);
    const QString cut = font->elide(text, max);
    ASSERT_TRUE(cut.endsWith(u'…'));
    const QString kept = cut.chopped(1);
    EXPECT_TRUE(text.startsWith(kept));
    if (!kept.isEmpty()) EXPECT_LT(font->encode(kept).width + ellipsis, max);
    if (kept.size() < text.size()) EXPECT_GE(font->encode(text.left(kept.size() + 1)).width + ellipsis, max);
  }
}

}  // namespace
