/*
 * Builds and drives the card's journal tab: the day's list above, and below it the calendar, the
 * view choice and the new-record group. load fills the record types and reads the day only if the
 * tab is visible; otherwise showEvent reads it. showJournal rebuilds the list through
 * ReadJournalDay. addRecord stores through AddJournalEntry, clears an answered reminder, wakes the
 * readers and rereads the day. updateButtons derives what may be pressed from the read-only flag,
 * m_fromReminder and the typed entry.
 */
#include "xqm6/journalui/journaltab.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyledItemDelegate>
#include <QTimeEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shared/db/dbconnection.h"
#include "xqm6/feed/alarmjournal.h"
#include "xqm6/journal/journalentry.h"
#include "xqm6/journal/remindersreader.h"
#include "xqm6/journalui/journalicons.h"
#include "xqm6/widgets/celldelegate.h"

namespace {
// Set on each cell painted with an event's colours, so the delegate knows which rows to recolour
// on hover.
const int kColouredRole = Qt::UserRole + 1;

// Event rows keep their message's colours; under the mouse their text turns black so that it
// stays readable on the hover highlight.
// The list has grid lines.
class TJournalRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void initStyleOption(QStyleOptionViewItem* o, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(o, index);
    if (index.data(kColouredRole).toBool() && (o->state & QStyle::State_MouseOver))
      o->palette.setColor(QPalette::Text, Qt::black);
  }
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const override {
    // Lines are drawn after the default painting, on each cell's bottom and right edge, so they
    // sit over the row's background.
    QStyledItemDelegate::paint(p, o, index);
    p->save();
    p->setPen(QColor(0xd0, 0xd0, 0xd0));
    p->drawLine(o.rect.bottomLeft(), o.rect.bottomRight());
    p->drawLine(o.rect.topRight(), o.rect.bottomRight());
    p->restore();
  }
};
}  // namespace

TJournalTab::TJournalTab(const TJournalContext& ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
  setObjectName(QStringLiteral("tabJournal"));
  m_list = new QTreeWidget(this);
  m_list->setObjectName(QStringLiteral("lvJournal"));
  m_list->setRootIsDecorated(false);
  m_list->setUniformRowHeights(true);
  m_list->setAllColumnsShowFocus(true);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Mouse tracking gives the delegate the hover state it checks.
  m_list->setMouseTracking(true);
  m_list->setItemDelegate(new TJournalRowDelegate(m_list));
  m_list->setHeaderLabels({QString(), QStringLiteral("Дата"), QStringLiteral("Записи и события"),
                           QStringLiteral("Комментарий"), QStringLiteral("Напоминание"), QStringLiteral("Сотрудник")});
  // Column 0 keeps the row's id; visible columns 1 to 5 take JournalRowTexts' five texts in order.
  m_list->setColumnHidden(0, true);
  // Dates and the operator at their width; the two texts share what is left.
  const QFontMetrics fm(m_list->font());
  QHeaderView* h = m_list->header();
  h->setStretchLastSection(false);
  h->setMinimumSectionSize(60);
  m_list->setColumnWidth(1, fm.horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 16);
  h->setSectionResizeMode(2, QHeaderView::Stretch);
  h->setSectionResizeMode(3, QHeaderView::Stretch);
  m_list->setColumnWidth(4, qMax(fm.horizontalAdvance(QStringLiteral("Напоминание")),
                                 fm.horizontalAdvance(QStringLiteral("00.00.0000 00:00"))) + 16);
  // The operator column is sized to a long sample surname plus padding.
  m_list->setColumnWidth(5, fm.horizontalAdvance(QStringLiteral("Сидоренко-Ковальчук")) + 12);

  m_calendar = new QCalendarWidget(this);
  m_calendar->setObjectName(QStringLiteral("calDate"));
  m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
  m_calendar->setGridVisible(true);
  // Month and day names in the operators' language whatever the desktop's locale.
  m_calendar->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
  m_only = new QRadioButton(QStringLiteral("Показывать только записи журнала"), this);
  m_only->setObjectName(QStringLiteral("rbJournalOnly"));
  m_merged = new QRadioButton(QStringLiteral("Показывать записи журнала и события по объекту"), this);
  m_merged->setObjectName(QStringLiteral("rbJournalAndEvents"));
  // The merged view is the default, so the list shows events unless the operator chooses
  // otherwise.
  m_merged->setChecked(true);

  m_group = new QGroupBox(QStringLiteral("Новая запись в журнале"), this);
  m_group->setObjectName(QStringLiteral("gbNewRecord"));
  m_type = new QComboBox(m_group);
  m_type->setObjectName(QStringLiteral("cbRecordType"));
  m_comment = new QPlainTextEdit(m_group);
  m_comment->setObjectName(QStringLiteral("teJournalComment"));
  m_comment->setTabChangesFocus(true);
  m_remind = new QCheckBox(QStringLiteral("Включить напоминание"), m_group);
  m_remind->setObjectName(QStringLiteral("cbReminder"));
  m_date = new QDateEdit(m_group);
  m_date->setObjectName(QStringLiteral("dtDate"));
  m_date->setCalendarPopup(true);
  m_date->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  m_date->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
  m_time = new QTimeEdit(m_group);
  m_time->setObjectName(QStringLiteral("dtTime"));
  m_time->setDisplayFormat(QStringLiteral("HH:mm"));
  m_add = new QPushButton(QStringLiteral("Добавить запись в журнал"), m_group);
  m_add->setObjectName(QStringLiteral("btnAddRecord"));
  auto* gl = new QGridLayout(m_group);
  gl->addWidget(m_type, 0, 0, 1, 3);
  gl->addWidget(new QLabel(QStringLiteral("Комментарий"), m_group), 1, 0, 1, 3);
  gl->addWidget(m_comment, 2, 0, 1, 3);
  gl->addWidget(m_remind, 3, 0);
  gl->addWidget(m_date, 3, 1);
  gl->addWidget(m_time, 3, 2);
  gl->addWidget(m_add, 4, 0, 1, 3, Qt::AlignRight);
  gl->setColumnStretch(0, 1);
  gl->setRowStretch(2, 1);

  // The day's list over the whole width; below it the day, the view and the new record.
  auto* choice = new QVBoxLayout;
  choice->addWidget(m_only);
  choice->addWidget(m_merged);
  choice->addStretch();
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(m_calendar, 0, Qt::AlignTop);
  bottom->addLayout(choice);
  bottom->addWidget(m_group, 1);
  auto* l = new QVBoxLayout(this);
  l->addWidget(m_list, 1);
  l->addLayout(bottom);
  m_calendar->setFixedSize(m_calendar->sizeHint().expandedTo(QSize(300, 190)));
  // Four lines of comment in view; a longer one scrolls.
  m_comment->setFixedHeight(m_comment->fontMetrics().lineSpacing() * 4 + 12);

  // Only a click on a day rereads. Setting the date from code does not emit clicked, which is why
  // addRecord calls showJournal itself.
  connect(m_calendar, &QCalendarWidget::clicked, this, [this] { showJournal(); });
  connect(m_only, &QRadioButton::clicked, this, [this] { showJournal(); });
  connect(m_merged, &QRadioButton::clicked, this, [this] { showJournal(); });
  connect(m_type, &QComboBox::currentIndexChanged, this, &TJournalTab::updateButtons);
  connect(m_comment, &QPlainTextEdit::textChanged, this, &TJournalTab::updateButtons);
  connect(m_remind, &QCheckBox::toggled, this, &TJournalTab::updateButtons);
  connect(m_add, &QPushButton::clicked, this, [this] { addRecord(); });
  // setReadOnly decides whether the group shows; resetEntry then empties the entry.
  setReadOnly(m_ctx.readOnly);
  resetEntry();
}

void TJournalTab::tell(QMessageBox::Icon icon, const QString& text) const {
  // The context's callback takes the message when it is set; otherwise a modal box is shown.
  if (m_ctx.message) m_ctx.message(icon, text);
  else QMessageBox(icon, QStringLiteral("Журнал"), text, QMessageBox::Ok).exec();
}

bool TJournalTab::load(int objectId) {
  m_objectId = objectId;
  // Signals are blocked while the combo is refilled, so updateButtons runs once in resetEntry
  // rather than once per item.
  m_type->blockSignals(true);
  m_type->clear();
  // The placeholder carries type 0, which JournalEntryAllowed refuses, so nothing can be added
  // until a type is chosen.
  m_type->addItem(QStringLiteral("Укажите произведенное действие..."), 0);
  TIterator it;
  const bool ok = m_ctx.conn->open(QStringLiteral("select id, id_pic as icon_id, pr as record_str from pr"), {}, &it);
  if (ok)
    while (it.next()) m_type->addItem(JournalIcon(it.getInt(1)), it.getString(2), it.getInt(0));
  m_type->blockSignals(false);
  resetEntry();
  // On failure the combo keeps only the placeholder and the journal is not read.
  if (!ok) {
    tell(QMessageBox::Critical, m_ctx.conn->lastError());
    return false;
  }
  if (isVisible()) return showJournal();
  return true;
}

void TJournalTab::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Object id 0 means load has not run yet, so there is nothing to read.
  if (m_objectId != 0) showJournal();
}

bool TJournalTab::showJournal() {
  // Both are cleared before the read, so a failed read shows an empty list.
  m_list->clear();
  m_rows.clear();
  if (const TResult r = ReadJournalDay(*m_ctx.conn, m_objectId, m_calendar->selectedDate(), m_merged->isChecked(), &m_rows);
      !r) {
    tell(QMessageBox::Critical, r.error());
    return false;
  }
  QList<QTreeWidgetItem*> items;
  for (const TJournalRow& row : m_rows) {
    auto* item = new QTreeWidgetItem(QStringList{QString::number(row.id)} + JournalRowTexts(row));
    if (!row.recordStr.isEmpty()) item->setIcon(2, JournalIcon(row.iconId));
    // Journal-only rows have font and back 0, so only event rows with differing colours are
    // painted and marked for the delegate.
    if (row.font != row.back) {
      for (int c = 0; c < item->columnCount(); ++c) {
        item->setBackground(c, WindowsColor(row.back));
        item->setForeground(c, WindowsColor(row.font));
        item->setData(c, kColouredRole, true);
      }
    }
    // Tooltips on the two stretched text columns show texts too long for their width.
    for (int c : {2, 3}) item->setToolTip(c, item->text(c));
    items << item;
  }
  m_list->addTopLevelItems(items);
  // Only the chosen day is listed, newest first: its first row at the top.
  m_list->scrollToTop();
  return true;
}

void TJournalTab::updateButtons() {
  // A read-only card can still add a record while it answers a reminder.
  const bool writable = !m_ctx.readOnly || m_fromReminder;
  const bool allowed =
      writable && JournalEntryAllowed(m_type->currentData().toInt(), m_comment->toPlainText(), m_ctx.requireComment);
  m_add->setEnabled(allowed);
  m_remind->setEnabled(allowed);
  // The date and time pickers need both an allowed entry and a checked reminder box.
  const bool picking = allowed && m_remind->isChecked();
  m_date->setEnabled(picking);
  m_time->setEnabled(picking);
}

void TJournalTab::resetEntry() {
  m_type->setCurrentIndex(0);
  m_comment->clear();
  m_remind->setChecked(false);
  const QDateTime now = m_ctx.now();
  m_date->setDate(now.date());
  // The picker starts at the current minute, with seconds dropped.
  m_time->setTime(QTime(now.time().hour(), now.time().minute()));
  updateButtons();
}

void TJournalTab::answerReminder(int reminderId) {
  m_reminderId = reminderId;
  m_fromReminder = true;
  // Reapplied so that the new-record group appears even on a read-only card.
  setReadOnly(m_ctx.readOnly);
}

void TJournalTab::setReadOnly(bool on) {
  m_ctx.readOnly = on;
  m_group->setVisible(!on || m_fromReminder);
  updateButtons();
}

bool TJournalTab::addRecord() {
  // Also called from code, so the button's enabled state stands for all its rules.
  if (!m_add->isEnabled()) return false;
  TJournalEntry entry;
  entry.objectId = m_objectId;
  entry.recordType = m_type->currentData().toInt();
  entry.comment = m_comment->toPlainText();
  entry.userId = m_ctx.userId;
  if (m_remind->isChecked()) entry.fireTime = ReminderFireTime(m_date->date(), m_time->time());
  // Checked here as well so that the operator gets a warning before any database work.
  if (const QString tooLong = JournalCommentTooLong(entry.comment.trimmed()); !tooLong.isEmpty()) {
    tell(QMessageBox::Warning, tooLong);
    return false;
  }
  int journalId = 0;
  if (const TResult r = AddJournalEntry(*m_ctx.conn, entry, m_ctx.now(), &journalId); !r) {
    tell(QMessageBox::Critical, r.error());
    return false;
  }
  bool cleared = false;
  // The reminder is cleared only after the record is stored. If clearing fails, the record stays
  // and m_reminderId is kept, so the next record tries again.
  if (m_reminderId > 0) {
    if (const TResult r = ClearReminder(*m_ctx.conn, m_reminderId, m_ctx.userId); !r) {
      tell(QMessageBox::Critical, r.error());
    } else {
      m_reminderId = 0;
      cleared = true;
    }
  }
  // Readers are woken only when the pending list changed: a new reminder or a cleared one.
  if (entry.fireTime.isValid() || cleared) WakeRemindersReaders();
  // The record carries the context's current time, so today is selected to show it.
  m_calendar->setSelectedDate(m_ctx.now().date());
  resetEntry();
  setReadOnly(m_ctx.readOnly);
  showJournal();
  emit recordAdded(journalId);
  return true;
}
