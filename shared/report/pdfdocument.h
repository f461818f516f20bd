#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QSizeF>
#include <QString>
#include <vector>

// Deflates data as a zlib stream (the PDF FlateDecode filter) at the given level (1 fast ... 9).
QByteArray PdfDeflate(QByteArrayView data, int level);

// A text string for the document's dictionaries: (ASCII) when it is plain ASCII, otherwise
// UTF-16BE with its byte order mark, in hex.
QByteArray PdfTextString(const QString& text);

// A PDF file written front to back: every object goes out as soon as it is made, and only the
// objects' offsets and the page list stay in memory for the end (page tree, document info, xref).
// Object numbers can be reserved first and written later (fonts are referenced by every page but
// written at the end, when their subsets are known).
class TPdfDocument {
 public:
  // Opens the file and writes the header; false (and error()) when it cannot be written.
  bool open(const QString& path);
  bool ok() const { return m_error.isEmpty(); }
  const QString& error() const { return m_error; }

  int reserve();
  // "id 0 obj body endobj"; body is a whole PDF value (usually a dictionary).
  void writeObject(int id, const QByteArray& body);
  // A stream object; dict holds the entries besides /Length and /Filter (without << >>).
  // level 0 writes the data as it is, 1..9 deflates it.
  void writeStream(int id, const QByteArray& dict, QByteArrayView data, int level);
  // One page of sizePt points, its content stream (already built) and its resource dictionary.
  void addPage(const QSizeF& sizePt, QByteArrayView content, const QByteArray& resources, int level);
  int pageCount() const { return int(m_pages.size()); }

  // Page tree, catalogue, document info, xref and trailer; closes the file.
  bool finish(const QString& title, const QString& creator);

 private:
  void put(const char* data, qsizetype size);
  void put(QByteArrayView bytes) { put(bytes.data(), bytes.size()); }
  void begin(int id);
  void fail(const QString& what);

  QFile m_file;
  QString m_error;
  qint64 m_pos = 0;
  std::vector<qint64> m_offsets{0};  // by object number; 0: not written yet
  std::vector<int> m_pages;
  int m_catalog = 0, m_pageTree = 0, m_info = 0;
};
