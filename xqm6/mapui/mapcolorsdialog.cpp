/*
 * Builds a dialog with one row per map colour: a sample square, the colour's caption and a button
 * that opens the system colour picker. The colours are kept in m_colors as Windows values
 * (0x00BBGGRR). A button click goes through pick, which turns the current value into a QColor for
 * the picker. If the user does not cancel, pick turns the answer back into a Windows value and
 * stores it through setColor, which redraws that row. The caller reads colors() after the dialog
 * is accepted.
 */
#include "xqm6/mapui/mapcolorsdialog.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "xqm6/mapui/mapmodel.h"

namespace {
// Packs a QColor into Windows byte order with red in the low byte: (255,0,0) gives 0x0000FF and
// (0,0,255) gives 0xFF0000. Alpha is dropped.
int toWindows(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }
}  // namespace

TformAColors::TformAColors(const TMapColors& colors, QWidget* parent) : QDialog(parent), m_colors(colors) {
  setObjectName(QStringLiteral("formAColors"));
  setWindowTitle(QStringLiteral("Цвета"));
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  for (int i = 0; i < 9; ++i) {
    m_samples[i] = new QLabel(this);
    m_samples[i]->setObjectName(QStringLiteral("sh%1").arg(i));
    m_samples[i]->setFixedSize(21, 21);
    m_boxes[i] = new QPushButton(this);
    m_boxes[i]->setObjectName(QStringLiteral("cb%1").arg(i));
    m_boxes[i]->setMinimumWidth(90);
    // The row number is captured by value, so each button picks its own colour.
    connect(m_boxes[i], &QPushButton::clicked, this, [this, i] { pick(i); });
    grid->addWidget(m_samples[i], i, 0);
    grid->addWidget(new QLabel(MapColorCaption(i), this), i, 1);
    grid->addWidget(m_boxes[i], i, 2);
    show(i);
  }
  layout->addLayout(grid);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("Применить"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
}

void TformAColors::setColor(int index, int windowsColor) {
  // Indexes outside 0..8 are ignored. The 24-bit mask drops any high byte, so 0xFF123456 is stored
  // as 0x123456.
  if (index < 0 || index >= 9) return;
  m_colors[index] = windowsColor & 0xFFFFFF;
  show(index);
}

void TformAColors::pick(int index) {
  const QColor chosen = QColorDialog::getColor(WindowsColor(m_colors[index]), this, MapColorCaption(index));
  // An invalid colour means the picker was cancelled, and the stored value stays as it was.
  if (chosen.isValid()) setColor(index, toWindows(chosen));
}

void TformAColors::show(int index) {
  const QColor c = WindowsColor(m_colors[index]);
  m_samples[index]->setStyleSheet(QStringLiteral("background: %1; border: 1px solid #606060;").arg(c.name()));
  m_boxes[index]->setStyleSheet(QStringLiteral("background: %1;").arg(c.name()));
  m_boxes[index]->setText(QStringLiteral("Выбрать…"));
}
