#pragma once
#include <QVariantMap>
#include <QWidget>
#include <functional>

#include "xqm6/feed/alarmreset.h"
#include "xqm6/feedui/feedcontext.h"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTableView;

// The clients' "Тревоги" tab: the alarm list, the three-step call procedure (call, alarm call,
// result) with its reference lists, "reset all" and the alarm clients. The window hands it the
// selected alarm row and the current client.
class TClientCallTab : public QWidget {
  Q_OBJECT
 public:
  TClientCallTab(const TFeedContext* ctx, std::function<QVariantMap()> selectedRow, std::function<int()> objectId,
                 QWidget* parent = nullptr);

  // The reference lists of the three steps (once per window).
  void fillPickLists();
  // Puts the stored step values of the selected alarm into the boxes and enables the step that
  // comes next (none for an alarm another operator owns).
  void readCallSteps();
  void stepCall();
  void stepAlarmCall();
  void stepResult();
  // The values chosen in the three steps, for "reset all".
  TCallSteps chosenSteps() const;

  QTableView* alarmGrid;
  QRadioButton* onlyUnreset;
  QRadioButton* allEvents;
  QPushButton* resetAllButton;
  QLabel* resetResult;   // lbResetResult2: what the last reset did
  QLabel* waitingLabel;  // lbWaiting2: alarm clients waiting while the operator stays on one
  QTableView* clientsGrid;
  QPushButton* goClient;
  QPushButton* silence;
  QPushButton* closeButton;

 private:
  bool stepChecks(bool needCompleteCard);

  const TFeedContext* m_ctx;
  std::function<QVariantMap()> m_selectedRow;
  std::function<int()> m_objectId;
  QPushButton* m_step1;
  QPushButton* m_step2;
  QPushButton* m_step3;
  QComboBox* m_cbCall;
  QComboBox* m_cbAType;
  QComboBox* m_cbA02;
  QComboBox* m_cbRes;
  QPlainTextEdit* m_comm1;
  QPlainTextEdit* m_comm2;
  QPlainTextEdit* m_comm3;
};
