#pragma once
#include <QDateTime>
#include <QMessageBox>
#include <QWidget>
#include <functional>

#include "xqm6/journal/journalday.h"

class QCalendarWidget;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;
class QTreeWidget;
class TDBConnection;

// What the journal tab needs from the card: the main connection, the user, the settings and
// the operator's boxes.
struct TJournalContext {
  TDBConnection* conn = nullptr;
  int userId = 0;
  bool requireComment = false;  // RequireJournalComment
  bool readOnly = false;        // a read-only card adds records only for a reminder it answers
  std::function<void(QMessageBox::Icon, const QString&)> message;
  std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
};

// The card's tab "Журнал": one day of the object's journal, alone or merged with that day's
// archived events, and the group "Новая запись в журнале" that adds records with reminders.
class TJournalTab : public QWidget {
  Q_OBJECT
 public:
  TJournalTab(const TJournalContext& ctx, QWidget* parent = nullptr);

  // Takes the object and its record types; the journal is read when the tab is shown.
  bool load(int objectId);
  // Reads the chosen day again (the calendar's day, with or without events).
  bool showJournal();
  // "Добавить запись в журнал"; false when nothing was stored (the operator has been told).
  bool addRecord();
  // The card was opened from this reminder: the next record clears it.
  void answerReminder(int reminderId);
  int answeredReminder() const { return m_reminderId; }
  void setReadOnly(bool on);
  const QList<TJournalRow>& rows() const { return m_rows; }

  QTreeWidget* list() const { return m_list; }
  QCalendarWidget* calendar() const { return m_calendar; }
  QRadioButton* journalOnly() const { return m_only; }
  QRadioButton* withEvents() const { return m_merged; }
  QGroupBox* newRecordGroup() const { return m_group; }
  QComboBox* recordType() const { return m_type; }
  QPlainTextEdit* comment() const { return m_comment; }
  QCheckBox* reminderBox() const { return m_remind; }
  QDateEdit* reminderDate() const { return m_date; }
  QTimeEdit* reminderTime() const { return m_time; }
  QPushButton* addButton() const { return m_add; }

 signals:
  // A record was stored (the card's reminder, if any, is cleared by then).
  void recordAdded(int journalId);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void updateButtons();
  void resetEntry();
  void tell(QMessageBox::Icon icon, const QString& text) const;

  TJournalContext m_ctx;
  int m_objectId = 0;
  int m_reminderId = 0;
  bool m_fromReminder = false;  // a read-only card opened for a reminder still adds records
  QList<TJournalRow> m_rows;
  QTreeWidget* m_list;
  QCalendarWidget* m_calendar;
  QRadioButton* m_only;
  QRadioButton* m_merged;
  QGroupBox* m_group;
  QComboBox* m_type;
  QPlainTextEdit* m_comment;
  QCheckBox* m_remind;
  QDateEdit* m_date;
  QTimeEdit* m_time;
  QPushButton* m_add;
};
