#pragma once
#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "xqm6/journal/reminders.h"

class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TReminderSound;

// The main window's list "Напоминания" (lvReminders). Due reminders blink white on red, the
// tab itself blinks in RGB(255, 128, 128) and the reminder sound loops while any is due.
class TRemindersView : public QWidget {
  Q_OBJECT
 public:
  // pages/page: the page control and the tab whose caption blinks (none: only the rows blink).
  TRemindersView(TReminderSound* sound, QTabWidget* pages = nullptr, QWidget* page = nullptr,
                 QWidget* parent = nullptr);

  // Rebuilds the list from a read of the pending reminders.
  void setReminders(const TReminderList& reminders);
  // One tick of RemindersBlink: the due state is taken anew (a reminder becomes due on its
  // minute, not at the next read) and the flag toggles.
  void blink();
  // Opening a reminder: the hint, then the card; the sound stops.
  void open(QTreeWidgetItem* item);

  int lastDue() const { return m_lastDue; }
  bool blinkOn() const { return m_blink; }
  bool tabPainted() const;
  QTreeWidget* list() const { return m_list; }
  const TReminderList& reminders() const { return m_reminders; }
  TReminderSound* sound() const { return m_sound; }

  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

 signals:
  void openRequested(int objectId, int reminderId);

 private:
  void updateDue();
  void paintRows();
  void paintTab();

  TReminderSound* m_sound;
  QPointer<QTabWidget> m_pages;
  QPointer<QWidget> m_page;
  QWidget* m_tabMark = nullptr;
  QTreeWidget* m_list;
  TReminderList m_reminders;
  int m_lastDue = -1;
  bool m_blink = false;
};
