/*
 * Writes a PDF in one forward pass. open writes the header and reserves the catalogue, page tree
 * and info numbers. writeObject, writeStream and addPage write each object at once and record its
 * byte offset in m_offsets. finish writes the three reserved objects, then the xref table and
 * trailer built from those offsets. m_pos counts every byte passed to put, so the offsets are
 * exact only while all output goes through put.
 */
#include "shared/report/pdfdocument.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <cstdio>
#include <zlib.h>

#include "shared/report/pdfcontent.h"

// compressBound sizes the buffer so a single compress2 call is enough, then the array is cut to
// the real size. On any zlib failure the result is empty, and writeStream then stores the data
// uncompressed.
QByteArray PdfDeflate(QByteArrayView data, int level) {
  uLongf size = compressBound(uLong(data.size()));
  QByteArray out(qsizetype(size), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                uLong(data.size()), level) != Z_OK)
    return {};
  out.truncate(qsizetype(size));
  return out;
}

QByteArray PdfTextString(const QString& text) {
  bool ascii = true;
  for (QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() > 0x7e) ascii = false;
  if (ascii) {
    QByteArray out("(");
    for (QChar c : text) {
      if (c == u'(' || c == u')' || c == u'\\') out.append('\\');
      out.append(char(c.unicode()));
    }
    return out.append(')');
  }
  QByteArray utf16("\xFE\xFF", 2);
  for (QChar c : text) {
    // Each QChar is one UTF-16 code unit, written high byte first; for example "é" (U+00E9)
    // becomes 00 E9 after FE FF.
    utf16.append(char(c.unicode() >> 8));
    utf16.append(char(c.unicode() & 0xff));
  }
  return '<' + utf16.toHex() + '>';
}

bool TPdfDocument::open(const QString& path) {
  m_file.setFileName(path);
  if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    m_error = QStringLiteral("cannot write %1: %2").arg(path, m_file.errorString());
    return false;
  }
  // The second line's high bytes mark the file as binary for transfer programs.
  put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  // m_offsets starts with the entry for free object 0, so these three get the numbers 1, 2 and 3.
  m_catalog = reserve();
  m_pageTree = reserve();
  m_info = reserve();
  return ok();
}

int TPdfDocument::reserve() {
  m_offsets.push_back(0);
  return int(m_offsets.size()) - 1;
}

void TPdfDocument::put(const char* data, qsizetype size) {
  // Once an error is recorded, every later write is dropped. m_pos stops advancing and the first
  // error message stands.
  if (!ok()) return;
  if (m_file.write(data, size) != size) {
    fail(m_file.errorString());
    return;
  }
  m_pos += size;
}

void TPdfDocument::fail(const QString& what) {
  if (ok()) m_error = QStringLiteral("cannot write %1: %2").arg(m_file.fileName(), what);
}

void TPdfDocument::begin(int id) {
  // The offset is taken before the header is put. An offset of 0 means the object was never
  // written, and finish lists it as free.
  m_offsets[size_t(id)] = m_pos;
  QByteArray head;
  AppendPdfNumber(head, id, 0);
  head.append(" 0 obj\n");
  put(head);
}

void TPdfDocument::writeObject(int id, const QByteArray& body) {
  begin(id);
  put(body);
  put("\nendobj\n");
}

void TPdfDocument::writeStream(int id, const QByteArray& dict, QByteArrayView data, int level) {
  const QByteArray packed = level > 0 ? PdfDeflate(data, level) : QByteArray();
  // An empty deflate result falls back to the raw data, so /Filter appears only when the body
  // really is compressed, and /Length counts the bytes actually written.
  const bool deflated = level > 0 && !packed.isEmpty();
  const QByteArrayView body = deflated ? QByteArrayView(packed) : data;
  QByteArray head("<< ");
  head.append(dict);
  head.append(deflated ? " /Filter /FlateDecode /Length " : " /Length ");
  AppendPdfNumber(head, double(body.size()), 0);
  head.append(" >>\nstream\n");
  begin(id);
  put(head);
  put(body);
  put("\nendstream\nendobj\n");
}

void TPdfDocument::addPage(const QSizeF& sizePt, QByteArrayView content, const QByteArray& resources, int level) {
  const int contentId = reserve();
  writeStream(contentId, QByteArray(), content, level);
  const int pageId = reserve();
  QByteArray page("<< /Type /Page /Parent ");
  AppendPdfNumber(page, m_pageTree, 0);
  page.append(" 0 R /MediaBox [0 0 ");
  AppendPdfNumber(page, sizePt.width(), 3);
  page.append(' ');
  AppendPdfNumber(page, sizePt.height(), 3);
  page.append("] /Resources ");
  page.append(resources);
  page.append(" /Contents ");
  AppendPdfNumber(page, contentId, 0);
  page.append(" 0 R >>");
  writeObject(pageId, page);
  m_pages.push_back(pageId);
}

bool TPdfDocument::finish(const QString& title, const QString& creator) {
  QByteArray tree("<< /Type /Pages /Count ");
  AppendPdfNumber(tree, double(m_pages.size()), 0);
  tree.append(" /Kids [");
  for (int id : m_pages) {
    AppendPdfNumber(tree, id, 0);
    tree.append(" 0 R ");
  }
  tree.append("] >>");
  writeObject(m_pageTree, tree);

  QByteArray catalog("<< /Type /Catalog /Pages ");
  AppendPdfNumber(catalog, m_pageTree, 0);
  catalog.append(" 0 R >>");
  writeObject(m_catalog, catalog);

  const QDateTime now = QDateTime::currentDateTimeUtc();
  QByteArray info("<< /Title ");
  info.append(PdfTextString(title));
  info.append(" /Creator ");
  info.append(PdfTextString(creator));
  info.append(" /Producer ");
  info.append(PdfTextString(creator));
  info.append(" /CreationDate (D:");
  info.append(now.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1());
  info.append("Z) >>");
  writeObject(m_info, info);

  const qint64 xref = m_pos;
  QByteArray table("xref\n0 ");
  AppendPdfNumber(table, double(m_offsets.size()), 0);
  table.append("\n0000000000 65535 f \n");
  char entry[32];
  // Every xref entry must be exactly 20 bytes: a ten-digit offset, a space, a five-digit
  // generation, a space, n or f, a space and a newline. Entry 0 heads the free list with
  // generation 65535.
  for (size_t i = 1; i < m_offsets.size(); ++i) {
    // An object reserved and never written is listed as free rather than pointing nowhere.
    if (m_offsets[i] > 0) snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(m_offsets[i]));
    else snprintf(entry, sizeof entry, "0000000000 00001 f \n");
    table.append(entry, 20);
  }
  // The same hash of the path plus the UTC time with milliseconds fills both halves of the file
  // ID.
  const QByteArray id = QCryptographicHash::hash(m_file.fileName().toUtf8() + now.toString(Qt::ISODateWithMs).toUtf8(),
                                                 QCryptographicHash::Md5)
                            .toHex();
  table.append("trailer\n<< /Size ");
  AppendPdfNumber(table, double(m_offsets.size()), 0);
  table.append(" /Root ");
  AppendPdfNumber(table, m_catalog, 0);
  table.append(" 0 R /Info ");
  AppendPdfNumber(table, m_info, 0);
  table.append(" 0 R /ID [<" + id + "> <" + id + ">] >>\nstartxref\n");
  AppendPdfNumber(table, double(xref), 0);
  table.append("\n%%EOF\n");
  put(table);
  // The flush is checked only while no error stands, so an earlier write error is kept. The file
  // is closed either way.
  if (ok() && !m_file.flush()) fail(m_file.errorString());
  m_file.close();
  return ok();
}
