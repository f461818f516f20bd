/*
 * Builds the clients' alarm tab and runs its three-step call procedure against the database. The
 * window supplies callbacks for the selected alarm row and the client id; they are called each
 * time a step runs, so they always give the current selection. readCallSteps loads the stored step
 * values and enables only the controls of the stage that comes next. Each step button checks its
 * target through stepChecks, stores its values and then calls readCallSteps again, which moves the
 * enabled controls on to the next stage.
 */
#include "xqm6/feedui/clientcalltab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include "shared/db/dbconnection.h"
#include "xqm6/feed/alarmwindowdata.h"
#include "xqm6/feed/callsteps.h"
#include "xqm6/feedui/alarmwidgets.h"

TClientCallTab::TClientCallTab(const TFeedContext* ctx, std::function<QVariantMap()> selectedRow,
                               std::function<int()> objectId, QWidget* parent)
    : QWidget(parent), m_ctx(ctx), m_selectedRow(std::move(selectedRow)), m_objectId(std::move(objectId)) {
  setObjectName(QStringLiteral("tabAlarm2"));
  auto* g = new QGridLayout(this);
  alarmGrid = MakeAlarmGrid(this, "DBGrid7");
  onlyUnreset = new QRadioButton(QStringLiteral("Отображать только не сброшенные тревоги по клиенту"), this);
  allEvents = new QRadioButton(QStringLiteral("Отображать все события по клиенту"), this);
  // Only unreset alarms are shown until the operator picks the other choice.
  onlyUnreset->setChecked(true);
  m_step1 = MakeAlarmButton(this, "btnStep1", QStringLiteral("1 ВЫЗОВ"));
  m_step2 = MakeAlarmButton(this, "btnStep2", QStringLiteral("2 ТРЕВОЖНЫЙ ВЫЗОВ"));
  m_step3 = MakeAlarmButton(this, "btnStep3", QStringLiteral("3 РЕЗУЛЬТАТ"));
  m_cbCall = new QComboBox(this);
  m_cbCall->setObjectName(QStringLiteral("cbCall"));
  m_cbAType = new QComboBox(this);
  m_cbAType->setObjectName(QStringLiteral("cbAType"));
  m_cbA02 = new QComboBox(this);
  m_cbA02->setObjectName(QStringLiteral("cbA02"));
  m_cbRes = new QComboBox(this);
  m_cbRes->setObjectName(QStringLiteral("cbRes"));
  m_comm1 = new QPlainTextEdit(this);
  m_comm1->setObjectName(QStringLiteral("mComm1"));
  m_comm2 = new QPlainTextEdit(this);
  m_comm2->setObjectName(QStringLiteral("mComm2"));
  m_comm3 = new QPlainTextEdit(this);
  m_comm3->setObjectName(QStringLiteral("mComm3"));
  resetAllButton = MakeAlarmButton(this, "bRAA", QStringLiteral("Выполнить сброс всех тревог по данному клиенту"));
  resetResult = new QLabel(this);
  resetResult->setObjectName(QStringLiteral("lbResetResult2"));
  resetResult->setWordWrap(true);
  resetResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* lb = new QLabel(QStringLiteral("Тревожные клиенты"), this);
  waitingLabel = new QLabel(this);
  waitingLabel->setObjectName(QStringLiteral("lbWaiting2"));
  waitingLabel->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
  waitingLabel->setWordWrap(true);
  waitingLabel->hide();
  clientsGrid = MakeAlarmGrid(this, "DBGrid8");
  goClient = MakeAlarmButton(this, "Button4", QStringLiteral("Перейти к выбранному клиенту"));
  silence = MakeAlarmButton(this, "zSound2", QStringLiteral("Выключить звук"));
  closeButton = MakeAlarmButton(this, "bb4", QStringLiteral("Закрыть окно"));

  auto* left = new QVBoxLayout;
  auto* radios = new QHBoxLayout;
  radios->addWidget(onlyUnreset);
  radios->addWidget(allEvents);
  left->addLayout(radios);
  left->addWidget(alarmGrid, 1);
  auto* steps = new QGridLayout;
  steps->addWidget(m_step1, 0, 0);
  steps->addWidget(m_cbCall, 0, 1);
  steps->addWidget(m_comm1, 0, 2);
  steps->addWidget(m_step2, 1, 0);
  auto* at = new QVBoxLayout;
  at->addWidget(m_cbAType);
  at->addWidget(m_cbA02);
  steps->addLayout(at, 1, 1);
  steps->addWidget(m_comm2, 1, 2);
  steps->addWidget(m_step3, 2, 0);
  steps->addWidget(m_cbRes, 2, 1);
  steps->addWidget(m_comm3, 2, 2);
  left->addLayout(steps);
  left->addWidget(resetAllButton);
  left->addWidget(resetResult);
  auto* right = new QVBoxLayout;
  right->addWidget(lb);
  right->addWidget(waitingLabel);
  right->addWidget(clientsGrid, 1);
  right->addWidget(goClient);
  right->addWidget(silence);
  right->addWidget(closeButton);
  g->addLayout(left, 0, 0);
  g->addLayout(right, 0, 1);
  g->setColumnStretch(0, 3);
  g->setColumnStretch(1, 1);

  // The second list applies only to alarm type id 10, and only while step 2 is the active step.
  connect(m_cbAType, &QComboBox::currentIndexChanged, this, [this] {
    m_cbA02->setEnabled(m_step2->isEnabled() && ComboId(m_cbAType) == 10);
  });
  connect(m_step1, &QPushButton::clicked, this, &TClientCallTab::stepCall);
  connect(m_step2, &QPushButton::clicked, this, &TClientCallTab::stepAlarmCall);
  connect(m_step3, &QPushButton::clicked, this, &TClientCallTab::stepResult);
}

void TClientCallTab::fillPickLists() {
  QList<TPickItem> items;
  // A box is refilled only when its read succeeds; after a failed read it keeps what it had.
  if (ReadCallTypes(*m_ctx->conn, &items)) FillPickCombo(m_cbCall, items);
  if (ReadAlarmTypes(*m_ctx->conn, &items)) FillPickCombo(m_cbAType, items);
  if (ReadAlarm02(*m_ctx->conn, &items)) FillPickCombo(m_cbA02, items);
  if (ReadAlarmResults(*m_ctx->conn, &items)) FillPickCombo(m_cbRes, items);
}

TCallSteps TClientCallTab::chosenSteps() const {
  TCallSteps s;
  s.callType = ComboId(m_cbCall);
  s.alarmType = ComboId(m_cbAType);
  // An alarm type other than 10 stores 1 in the second field, whatever that box shows.
  s.alarm02 = s.alarmType == 10 ? ComboId(m_cbA02) : 1;
  s.alarmResult = ComboId(m_cbRes);
  s.comment1 = m_comm1->toPlainText();
  s.comment2 = m_comm2->toPlainText();
  s.comment3 = m_comm3->toPlainText();
  s.callTypeText = m_cbCall->currentText();
  s.alarmTypeText = m_cbAType->currentText();
  s.alarm02Text = m_cbA02->currentText();
  s.resultText = m_cbRes->currentText();
  return s;
}

void TClientCallTab::readCallSteps() {
  const QVariantMap row = m_selectedRow();
  TCallState st;
  const qint64 id = row.value(QStringLiteral("id")).toLongLong();
  // With no selected alarm (id 0 or less) or a failed read, the boxes keep their values and the
  // tab acts as if the first step were due.
  const bool have = id > 0 && ReadCallState(*m_ctx->conn, id, &st);
  if (have) {
    m_comm1->setPlainText(st.comment1);
    m_comm2->setPlainText(st.comment2);
    m_comm3->setPlainText(st.comment3);
    SelectComboId(m_cbCall, st.callType);
    SelectComboId(m_cbAType, st.alarmType);
    SelectComboId(m_cbA02, st.alarm02);
    SelectComboId(m_cbRes, st.alarmResult);
  }
  const TCallStage stage = have ? st.stage : TCallStage::Call;
  const bool locked = have && st.lockedFor(m_ctx->user.login, m_ctx->user.admin);
  // The stored stage enables at most one step at a time, and none while another operator holds the
  // alarm.
  const bool s1 = !locked && stage == TCallStage::Call;
  const bool s2 = !locked && stage == TCallStage::AlarmCall;
  const bool s3 = !locked && stage == TCallStage::Result;
  for (QWidget* w : std::initializer_list<QWidget*>{m_step1, m_cbCall, m_comm1}) w->setEnabled(s1);
  for (QWidget* w : std::initializer_list<QWidget*>{m_step2, m_cbAType, m_comm2}) w->setEnabled(s2);
  m_cbA02->setEnabled(s2 && ComboId(m_cbAType) == 10);
  for (QWidget* w : std::initializer_list<QWidget*>{m_step3, m_cbRes, m_comm3}) w->setEnabled(s3);
  // Reset-all is offered only after the three steps are done.
  resetAllButton->setEnabled(!locked && stage == TCallStage::ResetAll);
}

// False means the step must not run; the user has already been told why, either as a message or as
// a database error.
bool TClientCallTab::stepChecks(bool needCompleteCard) {
  const QVariantMap row = m_selectedRow();
  const qint64 id = row.value(QStringLiteral("id")).toLongLong();
  const QString problem = CheckStepTarget(id, row.value(QStringLiteral("id_show")).toInt(),
                                          row.value(QStringLiteral("id_pr")).toInt());
  if (!problem.isEmpty()) {
    m_ctx->show(QMessageBox::Information, problem);
    return false;
  }
  // A complete client card is needed only when call type id 1 was chosen in step 1.
  if (needCompleteCard && ComboId(m_cbCall) == 1) {
    bool complete = false;
    if (!ClientCardComplete(*m_ctx->conn, m_objectId(), &complete)) {
      m_ctx->error(m_ctx->conn->lastError());
      return false;
    }
    if (!complete) {
      m_ctx->show(QMessageBox::Critical, QString::fromUtf8(kCardIncompleteText));
      return false;
    }
  }
  return true;
}

void TClientCallTab::stepCall() {
  if (!stepChecks(false)) return;
  const qint64 id = m_selectedRow().value(QStringLiteral("id")).toLongLong();
  TCallState st;
  // The state is read again just before storing, so a lock taken since the last display, or a
  // failed read, ends the step without a message.
  if (!ReadCallState(*m_ctx->conn, id, &st) || st.lockedFor(m_ctx->user.login, m_ctx->user.admin)) return;
  if (!StoreCallStep(*m_ctx->conn, id, ComboId(m_cbCall), m_comm1->toPlainText(), m_ctx->user.login))
    m_ctx->error(m_ctx->conn->lastError());
  // The display is refreshed even when storing failed, so it shows what the database holds.
  readCallSteps();
}

void TClientCallTab::stepAlarmCall() {
  if (!stepChecks(true)) return;
  const qint64 id = m_selectedRow().value(QStringLiteral("id")).toLongLong();
  const int at = ComboId(m_cbAType);
  // The same rule as chosenSteps: the second list counts only for alarm type 10, otherwise 1 is
  // stored.
  if (!StoreAlarmCallStep(*m_ctx->conn, id, at, at == 10 ? ComboId(m_cbA02) : 1, m_comm2->toPlainText(),
                          m_ctx->user.login))
    m_ctx->error(m_ctx->conn->lastError());
  readCallSteps();
}

void TClientCallTab::stepResult() {
  if (!stepChecks(true)) return;
  const qint64 id = m_selectedRow().value(QStringLiteral("id")).toLongLong();
  if (!StoreResultStep(*m_ctx->conn, id, ComboId(m_cbRes), m_comm3->toPlainText(), m_ctx->user.login))
    m_ctx->error(m_ctx->conn->lastError());
  readCallSteps();
}
