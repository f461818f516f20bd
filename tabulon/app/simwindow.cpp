/*
 * A dialog with a label, a progress bar and an abort button. step() updates the label and the bar,
 * then runs pending events so that a click on the button can land, and reports whether the button
 * was pressed.
 */
#include "tabulon/app/simwindow.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TSimProgressWindow::TSimProgressWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("TformProgress"));
  setWindowTitle(QStringLiteral("Идёт обработка информации"));
  m_text = new QLabel(this);
  m_bar = new QProgressBar(this);
  m_abort = new QPushButton(QStringLiteral("Прервать"), this);
  m_abort->setObjectName(QStringLiteral("btAbort"));
  connect(m_abort, &QPushButton::clicked, this, [this] { m_aborted = true; });
  auto* l = new QVBoxLayout(this);
  l->addWidget(m_text);
  l->addWidget(m_bar);
  l->addWidget(m_abort, 0, Qt::AlignHCenter);
  setMinimumWidth(360);
}

bool TSimProgressWindow::step(const QString& text, int position, int maximum) {
  m_text->setText(text);
  m_bar->setMaximum(qMax(0, maximum));
  // The value is clamped to the maximum, so step(t, 150, 100) shows a full bar of 100.
  m_bar->setValue(qMin(position, qMax(0, maximum)));
  QCoreApplication::processEvents();
  return !m_aborted;
}
