#pragma once
#include <QVector>
#include <QWidget>

#include "shared/report/reportpage.h"

class QLabel;
class QLineEdit;
class QComboBox;
class QPrinter;
class QScrollArea;
class QSpinBox;

// One page drawn at the preview's zoom, with the found text marked.
class TReportPageWidget : public QWidget {
  Q_OBJECT
 public:
  explicit TReportPageWidget(QWidget* parent = nullptr);
  void setPage(const TReportPage* page, double zoom, int marked);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  const TReportPage* m_page = nullptr;
  double m_zoom = 1;
  int m_marked = -1;
};

// The paginated preview: page navigation, zoom, text search, print and export.
class TReportPreview : public QWidget {
  Q_OBJECT
 public:
  explicit TReportPreview(QWidget* parent = nullptr);
  void setPages(QVector<TReportPage> pages, const QString& title);
  const QVector<TReportPage>& pages() const { return m_pages; }
  int currentPage() const { return m_current; }  // 0-based
  void showPage(int index);
  double zoom() const { return m_zoom; }
  void setZoom(double zoom);
  // Looks for the text from after the last find on; false when it is nowhere.
  bool findNext(const QString& text);
  int markedItem() const { return m_marked; }
  // Draws every page on the printer (print dialog not shown).
  bool printTo(QPrinter& printer);

 public slots:
  void print();         // with the print dialog
  void exportReport();  // file dialog; the format follows the chosen extension

 private:
  void refresh();

  QVector<TReportPage> m_pages;
  QString m_title;
  int m_current = 0;
  int m_marked = -1;
  double m_zoom = 1;
  QScrollArea* m_scroll;
  TReportPageWidget* m_page;
  QSpinBox* m_pageBox;
  QLabel* m_pageCount;
  QComboBox* m_zoomBox;
  QLineEdit* m_find;
};
