/*
 * Lists pending reminders in a tree and works out which are due from the injectable clock `now`.
 * On every blink tick it paints the due rows, shows a coloured overlay over the owning tab and
 * starts or stops the shared reminder sound. setReminders and blink both run the same sequence:
 * updateDue, then paintRows, then paintTab. A double-click goes through open, which stops the
 * sound and emits the ids stored on the row's first column.
 */
#include "xqm6/journalui/remindersview.h"

#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "xqm6/journalui/journalicons.h"
#include "xqm6/journalui/remindersound.h"

namespace {
const QColor kTabBlink(255, 128, 128);
// Both ids sit on column 0 of each row under these roles; open reads them back from there.
const int kObjectRole = Qt::UserRole;
const int kReminderRole = Qt::UserRole + 1;

// Drawn over the tab "Напоминания" while it blinks: the tab in RGB(255, 128, 128) with its caption.
class TTabMark : public QWidget {
 public:
  // As a child of the tab bar its geometry is in bar coordinates and it draws over the tab; mouse
  // transparency lets clicks reach the tab beneath.
  TTabMark(QTabBar* bar, QWidget* page, QTabWidget* pages) : QWidget(bar), m_page(page), m_pages(pages) {
    setObjectName(QStringLiteral("RemindersTabMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // Runs before every show, so the overlay tracks the tab when tabs move or resize; it does
  // nothing once the page has left the tab widget.
  void follow() {
    auto* bar = static_cast<QTabBar*>(parentWidget());
    const int i = m_pages->indexOf(m_page);
    if (i < 0) return;
    setGeometry(bar->tabRect(i));
    raise();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(kTabBlink.darker(130));
    p.setBrush(kTabBlink);
    // The overlay hides the real tab, so the tab's icon and caption are drawn again on top of the
    // filled rounded rectangle.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0.5), 6, 6);
    p.setPen(Qt::black);
    const int i = m_pages->indexOf(m_page);
    const QIcon icon = m_pages->tabIcon(i);
    QRect r = rect();
    const QString text = m_pages->tabText(i);
    const int textWidth = fontMetrics().horizontalAdvance(text);
    const int iconWidth = icon.isNull() ? 0 : 16 + 4;
    // Icon and text are centred as one block. With text 80 px wide plus an icon the block is 100
    // px, so in a tab centred at x = 70 the icon starts at 20 and the text at 40.
    int x = r.center().x() - (textWidth + iconWidth) / 2;
    if (!icon.isNull()) {
      icon.paint(&p, QRect(x, r.center().y() - 8, 16, 16));
      x += iconWidth;
    }
    p.drawText(QRect(x, r.top(), textWidth + 2, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
  }

 private:
  QWidget* m_page;
  QTabWidget* m_pages;
};

QIcon BellIcon() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(120, 0, 0));
  p.setBrush(QColor(220, 30, 30));
  QPainterPath bell;
  bell.moveTo(3, 12);
  bell.cubicTo(5, 10, 4, 3, 8, 3);
  bell.cubicTo(12, 3, 11, 10, 13, 12);
  bell.closeSubpath();
  p.drawPath(bell);
  p.drawEllipse(QPointF(8, 13.5), 1.5, 1.5);
  return QIcon(pm);
}
}  // namespace

TRemindersView::TRemindersView(TReminderSound* sound, QTabWidget* pages, QWidget* page, QWidget* parent)
    : QWidget(parent), m_sound(sound), m_pages(pages), m_page(page) {
  setObjectName(QStringLiteral("RemindersView"));
  m_list = new QTreeWidget(this);
  m_list->setObjectName(QStringLiteral("lvReminders"));
  m_list->setRootIsDecorated(false);
  m_list->setUniformRowHeights(true);
  m_list->setAllColumnsShowFocus(true);
  m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_list->setHeaderLabels({QStringLiteral("Дата напоминания"), QStringLiteral("Дата создания"), QStringLiteral("Запись"),
                           QStringLiteral("Объект №"), QStringLiteral("Название объекта"), QStringLiteral("Комментарий"),
                           QStringLiteral("Сотрудник")});
  const QFontMetrics fm(m_list->font());
  // Each column gets the wider of its header caption and a sample of its widest expected content,
  // plus 28 px.
  auto fit = [&](int column, const QString& sample) {
    m_list->setColumnWidth(column, qMax(fm.horizontalAdvance(m_list->headerItem()->text(column)),
                                        fm.horizontalAdvance(sample)) + 28);
  };
  fit(0, QStringLiteral("00.00.0000 00:00:00"));
  fit(1, QStringLiteral("00.00.0000 00:00:00"));
  m_list->setColumnWidth(2, 200);
  fit(3, QStringLiteral("000000"));
  m_list->setColumnWidth(4, 220);
  // The comment takes what the other columns leave.
  m_list->header()->setStretchLastSection(false);
  m_list->header()->setSectionResizeMode(5, QHeaderView::Stretch);
  m_list->setColumnWidth(6, 150);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(m_list);
  connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { open(item); });
  // Without both a tab widget and a page there is no overlay, and paintTab returns early.
  if (m_pages && m_page) m_tabMark = new TTabMark(m_pages->tabBar(), m_page, m_pages);
  if (m_tabMark) m_tabMark->hide();
}

void TRemindersView::setReminders(const TReminderList& reminders) {
  // Row order matches m_reminders, because paintRows compares row indexes with m_lastDue, which is
  // computed over m_reminders.
  m_reminders = reminders;
  m_list->clear();
  QList<QTreeWidgetItem*> items;
  for (const TReminder& r : reminders) {
    auto* item = new QTreeWidgetItem(ReminderRowTexts(r));
    item->setIcon(2, JournalIcon(r.iconId));
    item->setData(0, kObjectRole, r.objectId);
    item->setData(0, kReminderRole, r.id);
    item->setToolTip(5, r.comment);
    items << item;
  }
  m_list->addTopLevelItems(items);
  // The reset makes updateDue treat any due reminder in the new list as newly due, so the sound
  // starts again even after open stopped it.
  m_lastDue = -1;
  updateDue();
  paintRows();
  paintTab();
}

void TRemindersView::updateDue() {
  const int was = m_lastDue;
  // Rows 0 through m_lastDue are painted as due; a negative value means none is due.
  m_lastDue = LastDueReminder(m_reminders, now());
  if (!m_sound) return;
  // The sound starts only when the state goes from nothing due to something due. A sound stopped
  // by open therefore stays silent while the same reminders remain due.
  if (m_lastDue >= 0 && was < 0) m_sound->start();
  else if (m_lastDue < 0) m_sound->stop();
}

void TRemindersView::blink() {
  m_blink = !m_blink;
  updateDue();
  paintRows();
  paintTab();
}

void TRemindersView::paintRows() {
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = m_list->topLevelItem(i);
    // With m_lastDue at 2, rows 0 to 2 turn white on red on every other tick and go back to black
    // on white between; with -1 no row is lit.
    const bool lit = m_blink && i <= m_lastDue;
    for (int c = 0; c < m_list->columnCount(); ++c) {
      item->setForeground(c, lit ? Qt::white : Qt::black);
      item->setBackground(c, lit ? QColor(Qt::red) : QColor(Qt::white));
    }
  }
}

void TRemindersView::paintTab() {
  if (!m_pages || !m_page) return;
  const int i = m_pages->indexOf(m_page);
  if (i < 0) return;
  // The bell stays on the tab the whole time something is due; the overlay shows only on ticks
  // where m_blink is set.
  m_pages->setTabIcon(i, m_lastDue >= 0 ? BellIcon() : QIcon());
  // The check above leaves only the case where both the tab widget and the page were given at
  // construction, so the overlay exists here.
  auto* mark = static_cast<TTabMark*>(m_tabMark);
  if (m_blink && m_lastDue >= 0) {
    mark->follow();
    mark->show();
    mark->update();
  } else {
    mark->hide();
  }
  m_pages->tabBar()->update();
}

// True only on blink-on ticks while a reminder is due.
bool TRemindersView::tabPainted() const { return m_tabMark && !m_tabMark->isHidden(); }

void TRemindersView::open(QTreeWidgetItem* item) {
  if (!item) return;
  if (m_sound) m_sound->stop();
  // A row without stored ids sends 0 for them, since QVariant::toInt gives 0 for an empty value.
  emit openRequested(item->data(0, kObjectRole).toInt(), item->data(0, kReminderRole).toInt());
}
