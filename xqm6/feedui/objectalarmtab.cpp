/*
 * Builds the controls of the alarm tab, gives each a fixed object name, picks object or client
 * captions by mode and lays them out in two columns. No signals are connected and no data is
 * loaded here: the code that owns the tab reaches the public widget pointers and wires them
 * itself. All widgets are parented to the tab, so Qt deletes them with it.
 */
#include "xqm6/feedui/objectalarmtab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include "xqm6/feedui/alarmwidgets.h"

TObjectAlarmTab::TObjectAlarmTab(int socMode, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("tabAlarm"));
  // Only mode 1 switches the captions to clients; any other value, for example 0 or 2, gets the
  // object wording ("по объекту", "Тревожные объекты").
  const bool clients = socMode == 1;
  auto* g = new QGridLayout(this);
  alarmGrid = MakeAlarmGrid(this, "DBGrid1");
  onlyUnreset = new QRadioButton(clients ? QStringLiteral("Отображать только не сброшенные тревоги по клиенту")
                                         : QStringLiteral("Отображать только не сброшенные тревоги по объекту"),
                                 this);
  onlyUnreset->setObjectName(QStringLiteral("RadioButton1"));
  allEvents = new QRadioButton(clients ? QStringLiteral("Отображать все события по клиенту")
                                       : QStringLiteral("Отображать все события по объекту"),
                               this);
  allEvents->setObjectName(QStringLiteral("RadioButton2"));
  // Both radio buttons are children of this same widget, so Qt's auto-exclusivity makes them one
  // group; the unreset-only filter is the starting choice.
  onlyUnreset->setChecked(true);
  auto* radios = new QHBoxLayout;
  radios->addWidget(onlyUnreset);
  radios->addWidget(allEvents);
  radios->addStretch();

  recordType = new QComboBox(this);
  recordType->setObjectName(QStringLiteral("cbAlarmRecordType"));
  journalComment = new QLineEdit(this);
  journalComment->setObjectName(QStringLiteral("teAlarmJournalComment"));
  journalComment->setPlaceholderText(QStringLiteral("Комментарий"));
  addRecord = MakeAlarmButton(this, "btnAlarmAddRecordToJournal", QStringLiteral("Добавить запись в журнал"));
  resetOne = MakeAlarmButton(this, "btnResetAlarm", QStringLiteral("Выполнить сброс выбранной тревоги"));
  resetAll = MakeAlarmButton(this, "btnResetAllAlarms",
                             clients ? QStringLiteral("Выполнить сброс всех тревог по данному клиенту")
                                     : QStringLiteral("Выполнить сброс всех тревог по данному объекту"));
  sendToDovuz = MakeAlarmButton(this, "btnSendToDovuz", QStringLiteral("Отправить тревогу в систему Стрелец-Мониторинг"));
  dovuzError = new QLabel(QStringLiteral("Произошла ошибка при формировании события для системы Стрелец-мониторинг, "
                                         "пожалуйста, проверьте актуальность структуры БД."),
                          this);
  dovuzError->setObjectName(QStringLiteral("lbDovuzError"));
  dovuzError->setStyleSheet(QStringLiteral("color: red"));
  dovuzError->setWordWrap(true);
  objectsLabel = new QLabel(clients ? QStringLiteral("Тревожные клиенты") : QStringLiteral("Тревожные объекты"), this);
  objectsLabel->setObjectName(QStringLiteral("lbAlObjs"));
  waitingLabel = new QLabel(this);
  waitingLabel->setObjectName(QStringLiteral("lbWaiting"));
  waitingLabel->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
  waitingLabel->setWordWrap(true);
  // The waiting label starts hidden and empty; nothing in this constructor shows it or gives it
  // text.
  waitingLabel->hide();
  objectsGrid = MakeAlarmGrid(this, "DBGrid6");
  goObject = MakeAlarmButton(this, "Button3", clients ? QStringLiteral("Перейти к выбранному клиенту")
                                                      : QStringLiteral("Перейти к выбранному объекту"));
  silence = MakeAlarmButton(this, "zSound", QStringLiteral("Выключить звук"));
  closeButton = MakeAlarmButton(this, "bb3", QStringLiteral("Закрыть окно"));

  resetResult = new QLabel(this);
  resetResult->setObjectName(QStringLiteral("lbResetResult"));
  resetResult->setWordWrap(true);
  // Mouse selection lets the operator copy the reset result text out of the label.
  resetResult->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* journal = new QHBoxLayout;
  journal->addWidget(recordType);
  // Stretch factor 1 makes the comment field take the spare width of the journal row, leaving the
  // combo box and the button at their preferred size.
  journal->addWidget(journalComment, 1);
  journal->addWidget(addRecord);
  auto* resets = new QHBoxLayout;
  resets->addWidget(resetOne);
  resets->addWidget(resetAll);
  resets->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(objectsLabel);
  right->addWidget(waitingLabel);
  right->addWidget(objectsGrid, 1);
  right->addWidget(goObject);
  right->addWidget(silence);
  right->addWidget(closeButton);
  // The left column stacks, from row 0 down: filters, alarm grid, journal row, reset buttons, the
  // send row with its error text, and the reset result in row 5.
  g->addLayout(radios, 0, 0);
  g->addWidget(alarmGrid, 1, 0);
  g->addLayout(journal, 2, 0);
  g->addLayout(resets, 3, 0);
  auto* dovuz = new QHBoxLayout;
  dovuz->addWidget(sendToDovuz);
  dovuz->addWidget(dovuzError, 1);
  g->addLayout(dovuz, 4, 0);
  g->addWidget(resetResult, 5, 0);
  // The right column starts at row 0 and spans 6 rows, rows 0 to 5, so the alarm-object list runs
  // beside the whole left column.
  g->addLayout(right, 0, 1, 6, 1);
  // With stretches 3 and 1 the left column receives three quarters of any extra width and the
  // right column one quarter.
  g->setColumnStretch(0, 3);
  g->setColumnStretch(1, 1);
}
