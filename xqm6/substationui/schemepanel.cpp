/*
 * Wraps a TSchemeView in a scroll area under a row of two tool buttons, and sends printing and PDF
 * export through the shared scheme painter. Callers fill it with setScene or, when there is
 * nothing to draw, call showEmpty. showEmpty swaps the scroll area for the notice label and
 * disables both buttons, and setScene undoes that. The title, choosePdfPath and error callbacks
 * are optional and replace the heading, the file dialog and the message box, so the panel can run
 * without modal windows. When a callback is unset, its default applies.
 */
#include "xqm6/substationui/schemepanel.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "xqm6/substationui/schemepainter.h"

// The scroll area and the empty label both sit in the layout with stretch 1. Only one is visible
// at a time, so the visible one takes the whole height under the tools.
TSchemePanel::TSchemePanel(TSchemeFit fit, QWidget* parent) : QWidget(parent) {
  m_print = new QToolButton(this);
  m_print->setObjectName(QStringLiteral("btnPrintScheme"));
  m_print->setText(QStringLiteral("Печать..."));
  m_pdf = new QToolButton(this);
  m_pdf->setObjectName(QStringLiteral("btnSchemePdf"));
  m_pdf->setText(QStringLiteral("Сохранить в PDF..."));
  auto* tools = new QHBoxLayout;
  tools->addWidget(m_print);
  tools->addWidget(m_pdf);
  tools->addStretch();

  m_view = new TSchemeView(fit, this);
  m_view->setObjectName(QStringLiteral("schemeView"));
  m_scroll = new QScrollArea(this);
  m_scroll->setObjectName(QStringLiteral("sbScheme"));
  m_scroll->setWidget(m_view);
  // Resizable, so the view gets the viewport's size. The view's own scale and minimum size hint
  // then decide when scroll bars appear.
  m_scroll->setWidgetResizable(true);
  m_scroll->setBackgroundRole(QPalette::Base);
  m_empty = new QLabel(this);
  m_empty->setObjectName(QStringLiteral("lbSchemeEmpty"));
  m_empty->setAlignment(Qt::AlignCenter);
  m_empty->hide();

  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(2, 2, 2, 2);
  l->addLayout(tools);
  l->addWidget(m_scroll, 1);
  l->addWidget(m_empty, 1);
  connect(m_print, &QToolButton::clicked, this, &TSchemePanel::print);
  connect(m_pdf, &QToolButton::clicked, this, &TSchemePanel::savePdf);
}

// The scroll values are read before the new scene goes in, because a new scene size can re-layout
// the view and move the bars. Setting them back afterwards keeps the operator's place, and the
// scroll bars clamp the values to their new range.
void TSchemePanel::setScene(const TSchemeScene& scene) {
  const int h = m_scroll->horizontalScrollBar()->value();
  const int v = m_scroll->verticalScrollBar()->value();
  m_view->setScene(scene);
  m_empty->hide();
  m_scroll->show();
  m_print->setEnabled(true);
  m_pdf->setEnabled(true);
  m_scroll->horizontalScrollBar()->setValue(h);
  m_scroll->verticalScrollBar()->setValue(v);
}

void TSchemePanel::setEmptyNotice(const QString& text) { m_empty->setText(text); }

void TSchemePanel::showEmpty() {
  m_scroll->hide();
  m_empty->show();
  m_print->setEnabled(false);
  m_pdf->setEnabled(false);
}

// Prefers the error callback. Only when there is none does it open a critical message box over the
// panel.
void TSchemePanel::report(const QString& text) const {
  if (error) {
    error(text);
    return;
  }
  QMessageBox::critical(const_cast<TSchemePanel*>(this), QApplication::applicationDisplayName(), text);
}

// Exports the view's current scene, so the PDF matches what is shown. Without a title callback the
// heading is an empty string.
TResult TSchemePanel::exportPdf(const QString& path) const {
  return ExportSchemePdf(path, m_view->scene(), title ? title() : QString());
}

void TSchemePanel::print() {
  // High resolution and landscape are set before the dialog, so the operator sees them as
  // defaults. A cancelled dialog prints nothing.
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(QPageLayout::Landscape);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() != QDialog::Accepted) return;
  if (const TResult r = PaintSchemePages(&printer, m_view->scene(), title ? title() : QString()); !r) report(r.error());
}

void TSchemePanel::savePdf() {
  const QString path = choosePdfPath ? choosePdfPath()
                                     : QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить в PDF"), QString(),
                                                                    QStringLiteral("PDF (*.pdf)"));
  // An empty path, whether from a cancelled dialog or from choosePdfPath, writes nothing.
  if (path.isEmpty()) return;
  // The suffix check ignores case: "Plan.PDF" stays as it is, while "plan" becomes "plan.pdf".
  const QString file = path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? path : path + QStringLiteral(".pdf");
  if (const TResult r = exportPdf(file); !r) report(r.text());
}
