#pragma once
#include <QWidget>
#include <functional>

#include "shared/result/result.h"
#include "xqm6/substationui/schemeview.h"

class QLabel;
class QScrollArea;
class QToolButton;

// A scheme with its own small tool row: "Печать..." and "Сохранить в PDF..." above the scaling
// view in a scroll area. An empty scheme shows the panel's notice instead of the view.
class TSchemePanel : public QWidget {
  Q_OBJECT
 public:
  TSchemePanel(TSchemeFit fit, QWidget* parent = nullptr);

  // A new scene; the scroll positions stay where the operator left them.
  void setScene(const TSchemeScene& scene);
  const TSchemeScene& scene() const { return m_view->scene(); }
  void setEmptyNotice(const QString& text);
  // Hides the scheme (nothing to show) and shows the notice.
  void showEmpty();

  // The printed heading (the window's name of the scheme).
  std::function<QString()> title;
  // Where the PDF goes; the default asks with a file dialog. Empty: nothing is written.
  std::function<QString()> choosePdfPath;
  // Failures (the operator's message box by default).
  std::function<void(const QString&)> error;

  TResult exportPdf(const QString& path) const;
  void print();
  void savePdf();

  TSchemeView* view() const { return m_view; }
  QScrollArea* scrollArea() const { return m_scroll; }
  QToolButton* printButton() const { return m_print; }
  QToolButton* pdfButton() const { return m_pdf; }
  QLabel* emptyLabel() const { return m_empty; }

 private:
  void report(const QString& text) const;

  TSchemeView* m_view;
  QScrollArea* m_scroll;
  QToolButton* m_print;
  QToolButton* m_pdf;
  QLabel* m_empty;
};
