#pragma once
#include <QWidget>
#include <functional>
#include <memory>

#include "xqm6/card/cardcontext.h"
#include "xqm6/feed/alarmwindowdata.h"
#include "xqm6/feedui/feedcontext.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class QTimer;
class TDovuzHandOver;
class QToolButton;
class QThread;
class TAlarmSound;
class TClientCallTab;
class TDefTableModel;
class TObjectCardPages;
class TVoiceDialer;

// The object card window. In alarm mode it carries the tab "Тревоги" (or, for clients, the
// three-step call procedure) in front of the card: the operator sees the object's alarms and
// every alarm object, records journal entries, resets alarms and silences the sound.
class Tform_obj : public QWidget {
  Q_OBJECT
 public:
  Tform_obj(const TFeedContext* ctx, bool alarmMode, bool readOnly, QWidget* parent = nullptr);
  ~Tform_obj() override;
  TDovuzHandOver* dovuzHandOver() const { return m_dovuz; }

  // Object and event to show; the event is selected in the alarm list (-1 = none). Another object
  // clears the chosen action and the comment, which belong to the object the operator was on.
  void setCurrent(int objectId, qint64 sgnId);
  // A new alarm arrived. While the window is shown on an object that still has pending alarms the
  // operator stays on it: the lists are refreshed, the new object waits, and false is returned.
  // Otherwise the alarm's object becomes current (load() follows) and true is returned.
  bool offerAlarm(int objectId, qint64 sgnId);
  // Alarm objects other than the current one (shown as waiting).
  int waitingObjects() const;
  int currentObject() const { return m_objectId; }
  qint64 currentEvent() const { return m_currentEvent; }
  bool alarmMode() const { return m_alarmMode; }

  // The settings dialog changed the sound file or the journal rules: they apply at once.
  void settingsChanged();
  // Reads the card (title, summary) and, in alarm mode, the alarm list and the alarm objects.
  bool load();
  // Shows the window on top and starts the sound timer.
  void popUp();
  void startSound();
  void stopSound();
  bool soundActive() const;
  TAlarmSound* sound() const { return m_sound; }

  // "Сохранить и закрыть": saves the card and closes it; false when a check or write failed.
  bool saveAndClose();
  // Makes the tab of that caption current ("Разделы" when opened from a partition).
  void showTab(const QString& caption);
  TObjectCardPages* pages() const { return m_pages; }
  // The card pages' context (tests answer its questions).
  TCardContext& cardContext() { return m_cardCtx; }
  QPushButton* saveCloseButton() const { return m_saveClose; }
  // Called after a successful save (the object list refreshes itself).
  std::function<void()> onSaved;

  // Called after resets so that the main window refreshes its alarm objects.
  std::function<void()> onAlarmObjectsChanged;

  // The alarm list and the alarm objects (for the grids of both tabs).
  TDefTableModel* alarmList() const { return m_ds7; }
  TDefTableModel* alarmObjects() const { return m_ds8; }
  QString alarmListDefinition() const { return m_ds7Name; }
  int selectedAlarmRow() const;
  bool selectAlarmRow(int row);
  bool selectAlarmObjectRow(int row);

  // Actions behind the buttons (public for the console's menus and for tests).
  void resetSelected();
  void resetAll();
  void addJournalRecord();
  void switchToSelectedObject();
  void alarmRefreshTick();
  void closeWindow();
  void stepCall();
  void stepAlarmCall();
  void stepResult();
  void setShowAllEvents(bool all);
  void dialClient(bool call);

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void buildAlarmTab();
  void buildClientTab();
  // The wiring shared by the object and the client tab: the alarm list with its two filters, and
  // the alarm-object list with its "go to", sound and close buttons.
  void connectAlarmList(QRadioButton* onlyUnreset, QRadioButton* allEvents, QTableView* grid);
  void connectObjectList(QTableView* grid, QPushButton* go, QPushButton* silence, QPushButton* close);
  void buildCardTab();
  QWidget* buildTitle();
  bool loadCardPart();
  bool loadAlarmList();
  bool openAlarmObjects();
  void afterAlarmRowChanged();
  void updateResetButtons();
  void updateJournalButton();
  void clearJournalInput();
  void updateWaiting();
  void tellResetResult(const QString& text);
  qint64 pendingAlarmsOf(int objectId) const;
  void readCallSteps();
  QVariantMap selectedRow() const;
  QTableView* activeAlarmGrid() const;
  QTableView* activeObjectsGrid() const;
  void finishDial(bool ok, const QString& error);

  const TFeedContext* m_ctx;
  bool m_alarmMode;
  bool m_readOnly;
  int m_objectId = 0;
  qint64 m_currentEvent = -1;
  qint64 m_lastAlarmCount = -1;
  QString m_ds7Name;

  TDefTableModel* m_ds7 = nullptr;
  TDefTableModel* m_ds8 = nullptr;
  TAlarmSound* m_sound = nullptr;
  QTimer* m_refresh = nullptr;

  QLabel* m_title = nullptr;
  QToolButton* m_sbCall = nullptr;
  QToolButton* m_sbHangUp = nullptr;
  QTabWidget* m_pc = nullptr;
  QWidget* m_tabAlarm = nullptr;
  QWidget* m_tabAlarm2 = nullptr;
  TCardContext m_cardCtx;
  TObjectCardPages* m_pages = nullptr;
  QPushButton* m_saveClose = nullptr;

  // "Тревоги"
  QTableView* m_grid1 = nullptr;
  QRadioButton* m_radio1 = nullptr;
  QRadioButton* m_radio2 = nullptr;
  QComboBox* m_recordType = nullptr;
  QLineEdit* m_journalComment = nullptr;
  QPushButton* m_addRecord = nullptr;
  QPushButton* m_resetOne = nullptr;
  QPushButton* m_resetAll = nullptr;
  TDovuzHandOver* m_dovuz = nullptr;
  QLabel* m_resetResult = nullptr;
  QLabel* m_waiting = nullptr;
  QTableView* m_grid6 = nullptr;

  // Client call procedure
  TClientCallTab* m_client = nullptr;
  QTableView* m_grid7 = nullptr;
  QRadioButton* m_radio3 = nullptr;
  QRadioButton* m_radio4 = nullptr;
  QTableView* m_grid8 = nullptr;

  std::unique_ptr<TVoiceDialer> m_dialer;
  QThread* m_dialThread = nullptr;
};
