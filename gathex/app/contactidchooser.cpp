/*
 * Offers the stored Ademco ContactID messages for a settings field. A tool button beside the field
 * loads the list from the process database and opens a table dialog with the field's current code
 * preselected. When the dialog is accepted, the chosen code is written back to the field and the
 * caller's apply callback runs. The dialog keeps each code in the first column's user data, and
 * selectedId reads it back from the current row.
 */
#include "gathex/app/contactidchooser.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "gathex/core/serverstate.h"
#include "shared/db/dbmanager.h"
#include "shared/log/logger.h"

namespace {

// Colours are kept as Windows stores them: 0x00BBGGRR.
QColor storedColor(int value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

// Each call opens the logger on SETUP.txt in the run's log folder and records the text with
// SelectContactID as its source.
void logSetupError(const QString& text) {
  TLogger log(RunLogDir() + QStringLiteral("SETUP.txt"));
  log.WriteErrorFrom(text, QStringLiteral("SelectContactID"));
}

}  // namespace

// The table is created with one row per message and four columns before the body runs, so each
// cell can be set by row and column; cells are read-only and a click selects one whole row.
TSelectContactIdDialog::TSelectContactIdDialog(const QList<TContactIdMessage>& messages, int current,
                                               QWidget* parent)
    : QDialog(parent), m_table(new QTableWidget(int(messages.size()), 4, this)) {
  setWindowTitle(QStringLiteral("Выберите сообщение Ademco ContactID"));
  m_table->setObjectName(QStringLiteral("gridMessages"));
  m_table->setHorizontalHeaderLabels(
      {QStringLiteral("Код"), QStringLiteral("Сообщение Ademco ContactID"), QStringLiteral("Фон"), QStringLiteral("Цвет")});
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setSelectionMode(QAbstractItemView::SingleSelection);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->verticalHeader()->hide();
  for (int row = 0; row < messages.size(); ++row) {
    const TContactIdMessage& m = messages[row];
    const QStringList cells{QString::number(m.id), m.text};
    for (int col = 0; col < cells.size(); ++col) {
      auto* item = new QTableWidgetItem(cells[col]);
      // Row colours apply only when positive, so 0 keeps the grid's colours; for example a stored
      // 0x000000FF gives red 255, green 0, blue 0.
      if (m.background > 0) item->setBackground(storedColor(m.background));
      if (m.foreground > 0) item->setForeground(storedColor(m.foreground));
      if (col == 0) item->setData(Qt::UserRole, m.id);
      m_table->setItem(row, col, item);
    }
    // The two colours as swatches; 0 is the grid's own colour.
    for (int col : {2, 3}) {
      const int value = col == 2 ? m.background : m.foreground;
      // A positive value shows as a colour swatch with its #rrggbb name as the tooltip; otherwise
      // the cell reads "нет".
      auto* item = new QTableWidgetItem(value > 0 ? QString() : QStringLiteral("нет"));
      if (value > 0) {
        item->setData(Qt::DecorationRole, storedColor(value));
        item->setToolTip(storedColor(value).name());
      }
      m_table->setItem(row, col, item);
    }
    if (m.id == current) m_table->selectRow(row);
  }
  m_table->resizeColumnsToContents();
  m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  if (!m_table->selectedItems().isEmpty()) m_table->scrollToItem(m_table->selectedItems().first());
  connect(m_table, &QTableWidget::cellDoubleClicked, this, [this] { accept(); });

  auto* buttons = new QDialogButtonBox(this);
  auto* choose = buttons->addButton(QStringLiteral("Выбрать"), QDialogButtonBox::AcceptRole);
  choose->setObjectName(QStringLiteral("btSelect"));
  auto* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("btCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_table);
  layout->addWidget(buttons);
  resize(560, 420);
}

int TSelectContactIdDialog::selectedId() const {
  const int row = m_table->currentRow();
  // currentRow can still point at a row while nothing is selected, so both are checked; either
  // case yields 0, which the caller treats as no choice.
  if (row < 0 || m_table->selectedItems().isEmpty()) return 0;
  return m_table->item(row, 0)->data(Qt::UserRole).toInt();
}

void AttachContactIdChooser(QLineEdit* field, const std::function<void()>& apply) {
  QWidget* panel = field->parentWidget();
  // The field sits in a form row of its own: the row gets a box with the field and the button.
  QFormLayout* owner = nullptr;
  for (QFormLayout* f : panel->findChildren<QFormLayout*>())
    if (f->indexOf(field) >= 0) owner = f;
  auto* button = new QToolButton(panel);
  button->setObjectName(QStringLiteral("btSelectContactID"));
  button->setText(QStringLiteral("…"));
  button->setToolTip(QStringLiteral("Выбрать сообщение из списка"));
  if (owner) {
    auto* box = new QWidget(panel);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    // The box first takes the field's place in the form row, then the field moves into the box
    // with stretch 1, so the button keeps its natural width on the right.
    owner->replaceWidget(field, box);
    row->addWidget(field, 1);
    row->addWidget(button);
  }
  QObject::connect(button, &QToolButton::clicked, field, [field, apply] {
    QList<TContactIdMessage> messages;
    TDBManager* db = ProcessDBManager();
    // A missing database manager or a failed read ends the click here, after logging and warning;
    // no dialog opens.
    if (!db || !LoadContactIdMessages(*db, &messages)) {
      logSetupError(QStringLiteral("Не удалось прочитать список сообщений из базы данных"));
      QMessageBox::warning(field->window(), QStringLiteral("Выберите сообщение Ademco ContactID"),
                           QStringLiteral("Не удалось прочитать список сообщений из базы данных."));
      return;
    }
    // Field text that is not a number converts to 0 as the current code. The dialog belongs to the
    // field's window, opens window-modal through open() and is deleted on close.
    auto* dialog = new TSelectContactIdDialog(messages, field->text().toInt(), field->window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Bound to the field as its context object; a result of 0 or less leaves the field unchanged
    // and apply uncalled.
    QObject::connect(dialog, &QDialog::accepted, field, [field, dialog, apply] {
      const int id = dialog->selectedId();
      if (id <= 0) return;
      field->setText(QString::number(id));
      if (apply) apply();
    });
    dialog->open();
  });
}
