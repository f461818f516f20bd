#pragma once
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;

// The controls of the "Тревоги" tab for objects and substations: the alarm list with its two
// filters, the journal record, the two resets and the alarm objects. The window does the work.
class TObjectAlarmTab : public QWidget {
  Q_OBJECT
 public:
  // Captions in the words of the mode (1 = clients).
  TObjectAlarmTab(int socMode, QWidget* parent = nullptr);

  QTableView* alarmGrid;        // DBGrid1
  QRadioButton* onlyUnreset;    // RadioButton1
  QRadioButton* allEvents;      // RadioButton2
  QComboBox* recordType;        // cbAlarmRecordType
  QLineEdit* journalComment;    // teAlarmJournalComment
  QPushButton* addRecord;       // btnAlarmAddRecordToJournal
  QPushButton* resetOne;        // btnResetAlarm
  QPushButton* resetAll;        // btnResetAllAlarms
  QPushButton* sendToDovuz;     // btnSendToDovuz
  QLabel* dovuzError;           // lbDovuzError
  QLabel* resetResult;          // lbResetResult: what the last reset did
  QLabel* objectsLabel;         // lbAlObjs
  QLabel* waitingLabel;         // lbWaiting: alarm objects waiting while the operator stays on one
  QTableView* objectsGrid;      // DBGrid6
  QPushButton* goObject;        // Button3
  QPushButton* silence;         // zSound
  QPushButton* closeButton;     // bb3
};
