/*
 * Reads one member of a zip archive by walking the central directory from its end record,
 * inflating the member with zlib when it is compressed. On top of that it builds a map from cell
 * reference to text for the first sheet of a workbook. cells calls entry twice, once for the
 * shared-string table and once for the sheet, and resolves shared-string indices through the
 * first.
 */
#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QXmlStreamReader>
#include <zlib.h>

// Just enough of an .xlsx reader to check exported cells: the zip's central directory, raw
// inflate, shared strings and the first sheet's cells ("A1" -> text).
namespace xlsxread {

// Little-endian 32-bit read at a byte offset, the byte order zip headers use; the caller must keep
// at+4 inside the array.
inline quint32 u32(const QByteArray& b, qsizetype at) {
  const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
  return p[0] | (p[1] << 8) | (p[2] << 16) | (quint32(p[3]) << 24);
}
inline quint16 u16(const QByteArray& b, qsizetype at) {
  const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
  return quint16(p[0] | (p[1] << 8));
}

// Returns the bytes of the member called name, or an empty array when there is no end record or no
// member of that name.
inline QByteArray entry(const QByteArray& zip, const QString& name) {
  // The end record sits at the archive's tail, so the search runs from the back.
  const qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
  if (end < 0) return {};
  const int count = u16(zip, end + 10);
  qsizetype at = u32(zip, end + 16);
  for (int i = 0; i < count && at + 46 <= zip.size(); ++i) {
    const int method = u16(zip, at + 10);
    const quint32 csize = u32(zip, at + 20);
    const quint32 usize = u32(zip, at + 24);
    const int nlen = u16(zip, at + 28), xlen = u16(zip, at + 30), clen = u16(zip, at + 32);
    const quint32 local = u32(zip, at + 42);
    const QString n = QString::fromUtf8(zip.mid(at + 46, nlen));
    // Each central header is 46 fixed bytes followed by the name, the extra field and the comment,
    // so the cursor skips all three to reach the next header.
    at += 46 + nlen + xlen + clen;
    if (n != name) continue;
    // The data starts after the 30-byte local header plus the local name and extra lengths, which
    // are read from the local header itself because they need not match the central ones.
    const qsizetype data = local + 30 + u16(zip, local + 26) + u16(zip, local + 28);
    const QByteArray raw = zip.mid(data, csize);
    // Method 0 means the member is stored uncompressed, so its bytes are returned as they are.
    if (method == 0) return raw;
    QByteArray out(usize, '\0');
    z_stream s{};
    // Negative window bits select raw deflate with no zlib header, the form zip members use; the
    // output buffer is sized from the uncompressed size in the central header.
    inflateInit2(&s, -MAX_WBITS);
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
    s.avail_in = raw.size();
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = out.size();
    inflate(&s, Z_FINISH);
    inflateEnd(&s);
    return out;
  }
  return {};
}

inline QHash<QString, QString> cells(const QByteArray& zip) {
  QStringList shared;
  QXmlStreamReader ss(entry(zip, "xl/sharedStrings.xml"));
  QString cur;
  bool inSi = false;
  while (!ss.atEnd()) {
    ss.readNext();
    // One shared string can be split over several t elements, so their texts are joined until the
    // si element closes.
    if (ss.isStartElement() && ss.name() == QLatin1String("si")) { inSi = true; cur.clear(); }
    else if (ss.isStartElement() && ss.name() == QLatin1String("t") && inSi) cur += ss.readElementText();
    else if (ss.isEndElement() && ss.name() == QLatin1String("si")) { shared << cur; inSi = false; }
  }
  QHash<QString, QString> out;
  QXmlStreamReader sh(entry(zip, "xl/worksheets/sheet1.xml"));
  QString ref, type;
  while (!sh.atEnd()) {
    sh.readNext();
    if (sh.isStartElement() && sh.name() == QLatin1String("c")) {
      ref = sh.attributes().value("r").toString();
      type = sh.attributes().value("t").toString();
    } else if (sh.isStartElement() && sh.name() == QLatin1String("v")) {
      const QString v = sh.readElementText();
      // A t attribute of s marks the value as an index into the shared strings; any other cell
      // keeps its literal value text, and cells with no v element never enter the map.
      out.insert(ref, type == QLatin1String("s") ? shared.value(v.toInt()) : v);
    }
  }
  return out;
}

}  // namespace xlsxread
