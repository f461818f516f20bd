/*
 * Shows one object's card as a window, either as the shared alarm window (alarm mode) or as a
 * plain card. Two alarm tabs are always built: the client tab (grid7/grid8, radio3/radio4) is used
 * when socMode is 1, and the object tab (grid1/grid6, radio1/radio2) otherwise. Both share m_ds7,
 * the current object's alarm list, and m_ds8, the list of alarm objects, and
 * activeAlarmGrid/activeObjectsGrid pick the grid in use. Callers set the object with setCurrent
 * and then call load. In alarm mode, load also starts a 2-second recount that reloads the lists
 * when the pending count changes. Resets and journal records write through the connection, reload
 * the lists and call onAlarmObjectsChanged, while dialling runs on its own thread and reports back
 * through finishDial.
 */
#include "xqm6/feedui/objcard.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "shared/db/dbcodes.h"
#include "shared/db/dbconnection.h"
#include "xqm6/card/objectcardpages.h"
#include "xqm6/core/deftablemodel.h"
#include "xqm6/feed/alarmjournal.h"
#include "xqm6/feed/alarmreset.h"
#include "xqm6/feed/callsteps.h"
#include "xqm6/feed/voicedial.h"
#include "xqm6/feedui/alarmsound.h"
#include "xqm6/feedui/alarmwidgets.h"
#include "xqm6/feedui/clientcalltab.h"
#include "xqm6/feedui/dovuzhandover.h"
#include "xqm6/feedui/objectalarmtab.h"
#include "xqm6/widgets/celldelegate.h"
#include "xqm6/widgets/columnfit.h"

namespace {

// m_ds7 switches between these two definitions with the radio buttons; kAlarmObjects is loaded
// once into m_ds8.
const char* const kOnlyUnreset = "Список тревог в окне тревоги";
const char* const kAllEvents = "Список тревог и событий в окне тревоги";
const char* const kAlarmObjects = "Список тревожных объектов в окне тревоги_mysql";
const char* const kNotAnAlarm = "Вы выбрали не тревожное событие, надо выбрать тревогу!";

// Tries the "yyyy-MM-dd HH:mm:ss" form first and ISO form second; text matching neither gives an
// invalid QDateTime.
QDateTime rowDate(const QVariant& v) {
  QDateTime d = QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  if (!d.isValid()) d = QDateTime::fromString(v.toString(), Qt::ISODate);
  return d;
}

// "объекта" in the words of the mode, for the reset questions and results.
QString ofThing(int socMode) {
  return socMode == 1 ? QStringLiteral("клиента") : socMode == 2 ? QStringLiteral("ТП") : QStringLiteral("объекта");
}

// Only positive widths are applied; a column with width 0 or less keeps the grid's default.
void applyWidths(QTableView* grid, const TDefTableModel* model) {
  for (int c = 0; c < model->columnCount(); ++c) {
    const int w = model->columnDef(c).width;
    if (w > 0) grid->setColumnWidth(c, w);
  }
}

}  // namespace

// m_ctx is a pointer, so the window sees later changes to the context it was given. The two
// models, the sound and the timer are children of the window, and the timer does not start until
// load.
Tform_obj::Tform_obj(const TFeedContext* ctx, bool alarmMode, bool readOnly, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ctx(ctx), m_alarmMode(alarmMode), m_readOnly(readOnly) {
  setObjectName(QStringLiteral("form_obj"));
  setWindowTitle(ctx->socMode == 1 ? QStringLiteral("Карточка клиента") : QStringLiteral("Карточка объекта"));
  m_ds7 = new TDefTableModel(ctx->conn, this);
  m_ds8 = new TDefTableModel(ctx->conn, this);
  m_sound = new TAlarmSound(ctx->soundFile(), ctx->user.canHearAlert, this);
  m_refresh = new QTimer(this);
  m_refresh->setInterval(2000);
  connect(m_refresh, &QTimer::timeout, this, &Tform_obj::alarmRefreshTick);

  auto* root = new QVBoxLayout(this);
  root->addWidget(buildTitle());
  m_pc = new QTabWidget(this);
  m_pc->setObjectName(QStringLiteral("pc"));
  root->addWidget(m_pc, 1);
  buildAlarmTab();
  buildClientTab();
  buildCardTab();
  m_saveClose = MakeAlarmButton(this, "btnSaveAndClose", QStringLiteral("Сохранить и закрыть"));
  m_saveClose->setVisible(!m_readOnly);
  connect(m_saveClose, &QPushButton::clicked, this, [this] { saveAndClose(); });
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(m_saveClose);
  root->addLayout(bottom);
  // The object alarm tab is visible only in alarm mode with socMode other than 1, and the client
  // tab only in alarm mode with socMode 1. With socMode 2 in alarm mode, the first is shown and
  // the second hidden.
  if (!m_alarmMode || ctx->socMode == 1) m_pc->setTabVisible(m_pc->indexOf(m_tabAlarm), false);
  if (!m_alarmMode || ctx->socMode != 1) m_pc->setTabVisible(m_pc->indexOf(m_tabAlarm2), false);
  if (m_alarmMode) setWindowFlag(Qt::WindowStaysOnTopHint, true);
  resize(1100, 760);
}

// Cancelling first lets the dial thread return, so the wait cannot hang; the line is hung up only
// after the thread has ended.
Tform_obj::~Tform_obj() {
  if (m_dialer) m_dialer->cancel();
  if (m_dialThread) {
    m_dialThread->wait();
    delete m_dialThread;
  }
  if (m_dialer) m_dialer->hangUp();
}

QWidget* Tform_obj::buildTitle() {
  auto* panel = new QWidget(this);
  auto* l = new QHBoxLayout(panel);
  m_title = new QLabel(panel);
  m_title->setObjectName(QStringLiteral("obj_name"));
  QFont f = m_title->font();
  f.setBold(true);
  f.setPointSize(16);
  m_title->setFont(f);
  l->addWidget(m_title, 1);
  // The call buttons exist only in the client alarm window, and dialClient returns at once without
  // them. They are an exclusive checkable pair that starts in the hung-up state.
  if (m_ctx->socMode == 1 && m_alarmMode) {
    m_sbCall = new QToolButton(panel);
    m_sbCall->setObjectName(QStringLiteral("sbCall"));
    m_sbCall->setText(QStringLiteral("Позвонить"));
    m_sbHangUp = new QToolButton(panel);
    m_sbHangUp->setObjectName(QStringLiteral("sbHangUp"));
    m_sbHangUp->setText(QStringLiteral("Положить трубку"));
    for (QToolButton* b : {m_sbCall, m_sbHangUp}) {
      b->setCheckable(true);
      b->setAutoExclusive(true);
      l->addWidget(b);
    }
    m_sbHangUp->setChecked(true);
    connect(m_sbCall, &QToolButton::clicked, this, [this] { dialClient(true); });
    connect(m_sbHangUp, &QToolButton::clicked, this, [this] { dialClient(false); });
  }
  return panel;
}

// The tab's widgets are kept as members so the reset and journal code can reach them. Its grids
// are bound to the shared models m_ds7 and m_ds8.
void Tform_obj::buildAlarmTab() {
  auto* t = new TObjectAlarmTab(m_ctx->socMode, m_pc);
  m_tabAlarm = t;
  m_grid1 = t->alarmGrid;
  m_grid1->setModel(m_ds7);
  m_radio1 = t->onlyUnreset;
  m_radio2 = t->allEvents;
  m_recordType = t->recordType;
  m_journalComment = t->journalComment;
  m_addRecord = t->addRecord;
  m_resetOne = t->resetOne;
  m_resetAll = t->resetAll;
  m_resetResult = t->resetResult;
  m_waiting = t->waitingLabel;
  m_grid6 = t->objectsGrid;
  m_grid6->setModel(m_ds8);
  m_pc->addTab(t, QStringLiteral("Тревоги"));
  m_dovuz = new TDovuzHandOver(m_ctx, t->sendToDovuz, t->dovuzError, this);

  connectAlarmList(m_radio1, m_radio2, m_grid1);
  connect(m_recordType, &QComboBox::currentIndexChanged, this, [this] { updateJournalButton(); });
  connect(m_journalComment, &QLineEdit::textChanged, this, [this] { updateJournalButton(); });
  connect(m_addRecord, &QPushButton::clicked, this, &Tform_obj::addJournalRecord);
  connect(m_resetOne, &QPushButton::clicked, this, &Tform_obj::resetSelected);
  connect(m_resetAll, &QPushButton::clicked, this, &Tform_obj::resetAll);
  connectObjectList(m_grid6, t->goObject, t->silence, t->closeButton);
}

// Only the radio button being switched on acts, so each toggle reloads the list once through
// setShowAllEvents. Any change of the current alarm row updates the buttons that depend on the
// selection.
void Tform_obj::connectAlarmList(QRadioButton* onlyUnreset, QRadioButton* allEvents, QTableView* grid) {
  connect(onlyUnreset, &QRadioButton::toggled, this, [this](bool on) { if (on) setShowAllEvents(false); });
  connect(allEvents, &QRadioButton::toggled, this, [this](bool on) { if (on) setShowAllEvents(true); });
  connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { afterAlarmRowChanged(); });
}

// A single click, a double click and the go button all move the window to the object selected in
// the list.
void Tform_obj::connectObjectList(QTableView* grid, QPushButton* go, QPushButton* silence, QPushButton* close) {
  connect(grid, &QTableView::clicked, this, &Tform_obj::switchToSelectedObject);
  connect(grid, &QTableView::doubleClicked, this, &Tform_obj::switchToSelectedObject);
  connect(go, &QPushButton::clicked, this, &Tform_obj::switchToSelectedObject);
  connect(silence, &QPushButton::clicked, this, &Tform_obj::stopSound);
  connect(close, &QPushButton::clicked, this, &Tform_obj::closeWindow);
}

// The client tab asks for the selected row and the object id through callbacks, so it always reads
// the present values. It is built after the alarm tab, which lets it replace m_resetResult and
// m_waiting when socMode is 1.
void Tform_obj::buildClientTab() {
  m_client = new TClientCallTab(m_ctx, [this] { return selectedRow(); }, [this] { return m_objectId; }, m_pc);
  m_tabAlarm2 = m_client;
  m_grid7 = m_client->alarmGrid;
  m_grid7->setModel(m_ds7);
  m_radio3 = m_client->onlyUnreset;
  m_radio4 = m_client->allEvents;
  m_grid8 = m_client->clientsGrid;
  m_grid8->setModel(m_ds8);
  m_pc->addTab(m_client, QStringLiteral("Тревоги"));
  connectAlarmList(m_radio3, m_radio4, m_grid7);
  connect(m_client->resetAllButton, &QPushButton::clicked, this, &Tform_obj::resetAll);
  if (m_ctx->socMode == 1) {
    // The labels of the tab the operator works on.
    m_resetResult = m_client->resetResult;
    m_waiting = m_client->waitingLabel;
  }
  connectObjectList(m_grid8, m_client->goClient, m_client->silence, m_client->closeButton);
}

// The card pages get their own context built from this window's context. Their messages go through
// m_ctx->show, and the nine colours are copied over.
void Tform_obj::buildCardTab() {
  m_cardCtx.conn = m_ctx->conn;
  m_cardCtx.optionsDir = m_ctx->optionsDir;
  m_cardCtx.queryUser = m_ctx->queryUser;
  m_cardCtx.socMode = m_ctx->socMode;
  m_cardCtx.readOnly = m_readOnly;
  m_cardCtx.recoverAlarm = m_ctx->user.recoverAlarm;
  m_cardCtx.requireJournalComment = m_ctx->requireJournalComment;
  for (int i = 0; i < 9; ++i) m_cardCtx.colors[i] = m_ctx->colors[i];
  m_cardCtx.message = [this](QMessageBox::Icon icon, const QString& text) { m_ctx->show(icon, text); };
  m_pages = new TObjectCardPages(&m_cardCtx, m_pc, m_alarmMode);
}

// Read-only cards never save; if saving the pages fails, the window stays open and onSaved is not
// called.
bool Tform_obj::saveAndClose() {
  if (m_readOnly) return false;
  if (!m_pages->save()) return false;
  if (onSaved) onSaved();
  close();
  return true;
}

// Hidden tabs are skipped, and if several visible tabs have the caption, the last one wins.
void Tform_obj::showTab(const QString& caption) {
  for (int i = 0; i < m_pc->count(); ++i)
    if (m_pc->tabText(i) == caption && m_pc->isTabVisible(i)) m_pc->setCurrentIndex(i);
}


// Only stores the object and event ids, and clears the journal input when the object changes;
// nothing is read until load is called.
void Tform_obj::setCurrent(int objectId, qint64 sgnId) {
  if (objectId != m_objectId) clearJournalInput();
  m_objectId = objectId;
  m_currentEvent = sgnId;
}

// The alarm is refused only when the window is visible, already on another object, and that object
// still has pending alarms. A count of -1 from a failed query counts as none, so the alarm is
// accepted. A refusal refreshes both lists and the stored count, so the recount timer does not
// fire for the same alarm again.
bool Tform_obj::offerAlarm(int objectId, qint64 sgnId) {
  if (isVisible() && m_objectId > 0 && objectId != m_objectId && pendingAlarmsOf(m_objectId) > 0) {
    // Refreshing keeps the selection on the current object; the new one shows as waiting.
    if (openAlarmObjects()) loadAlarmList();
    CountPendingAlarms(*m_ctx->conn, m_ctx->user, &m_lastAlarmCount);
    return false;
  }
  setCurrent(objectId, sgnId);
  return true;
}

// Returns -1 when the count cannot be read, which callers treat differently from 0.
qint64 Tform_obj::pendingAlarmsOf(int objectId) const {
  TIterator it;
  if (!m_ctx->conn->open(QStringLiteral("select count(*) from alarms where object_id = :o"),
                         {{QStringLiteral("o"), objectId}}, &it) ||
      !it.next())
    return -1;
  return it.getInt64(0, 0);
}

void Tform_obj::clearJournalInput() {
  // Index 0 is where the combo starts; updateJournalButton enables adding a record only for an
  // index above 0.
  if (m_recordType) m_recordType->setCurrentIndex(m_recordType->count() > 0 ? 0 : -1);
  if (m_journalComment) m_journalComment->clear();
  if (m_resetResult) m_resetResult->clear();
}

// Counts the list rows other than the current object's: three rows, one of them the current
// object, give 2.
int Tform_obj::waitingObjects() const {
  int n = 0;
  for (int r = 0; r < m_ds8->rowCount(); ++r)
    if (m_ds8->value(r, QStringLiteral("id_obj")).toInt() != m_objectId) ++n;
  return n;
}

void Tform_obj::updateWaiting() {
  if (!m_waiting) return;
  const int n = waitingObjects();
  m_waiting->setText(n > 0 ? QStringLiteral("Ожидают обработки: %1 (выберите в списке, когда закончите с текущим)")
                                 .arg(n)
                           : QString());
  m_waiting->setVisible(n > 0);
}

void Tform_obj::tellResetResult(const QString& text) {
  if (m_resetResult) m_resetResult->setText(text);
}

// The title is read first, so a failed title read leaves the pages untouched. load reports the
// connection's last error on either failure.
bool Tform_obj::loadCardPart() {
  QString title;
  if (!ReadObjectTitle(*m_ctx->conn, m_objectId, &title)) return false;
  m_title->setText(title);
  // The card proper: the object row and its child tables.
  return m_pages->load(m_objectId);
}

// A plain card stops after its card part. In alarm mode the record types and the client pick lists
// are read only while the combo is still empty. The refresh timer is not started when socMode is
// 2.
bool Tform_obj::load() {
  if (!loadCardPart()) {
    m_ctx->error(m_ctx->conn->lastError());
    return false;
  }
  if (!m_alarmMode) return true;
  if (m_recordType->count() == 0) {
    QList<TPickItem> items;
    if (ReadJournalRecordTypes(*m_ctx->conn, &items))
      FillPickCombo(m_recordType, items, QStringLiteral("Укажите произведенное действие..."));
    if (m_ctx->socMode == 1) m_client->fillPickLists();
  }
  if (m_ctx->socMode == 1) {
    m_pc->setTabVisible(m_pc->indexOf(m_tabAlarm2), true);
    m_pc->setCurrentWidget(m_tabAlarm2);
  } else {
    m_pc->setTabVisible(m_pc->indexOf(m_tabAlarm), true);
    m_pc->setCurrentWidget(m_tabAlarm);
  }
  if (m_ctx->socMode != 2) m_refresh->start();
  // The event to select is the one given, not whatever the list showed before.
  activeAlarmGrid()->setCurrentIndex(QModelIndex());
  loadAlarmList();
  if (!openAlarmObjects()) return false;
  // The stored count becomes the baseline that alarmRefreshTick compares against.
  CountPendingAlarms(*m_ctx->conn, m_ctx->user, &m_lastAlarmCount);
  updateJournalButton();
  return true;
}

QTableView* Tform_obj::activeAlarmGrid() const { return m_ctx->socMode == 1 ? m_grid7 : m_grid1; }
QTableView* Tform_obj::activeObjectsGrid() const { return m_ctx->socMode == 1 ? m_grid8 : m_grid6; }

// Returns -1 when there is no valid current index or it points past the model's rows, for example
// right after the list shrank.
int Tform_obj::selectedAlarmRow() const {
  const QModelIndex i = activeAlarmGrid()->currentIndex();
  return i.isValid() && i.row() < m_ds7->rowCount() ? i.row() : -1;
}

// Fails on an empty model or one without columns, because there is then no index to select.
bool Tform_obj::selectAlarmRow(int row) {
  if (row < 0 || row >= m_ds7->rowCount() || m_ds7->columnCount() == 0) return false;
  activeAlarmGrid()->setCurrentIndex(m_ds7->index(row, 0));
  activeAlarmGrid()->selectRow(row);
  return true;
}

bool Tform_obj::selectAlarmObjectRow(int row) {
  if (row < 0 || row >= m_ds8->rowCount() || m_ds8->columnCount() == 0) return false;
  activeObjectsGrid()->setCurrentIndex(m_ds8->index(row, 0));
  activeObjectsGrid()->selectRow(row);
  return true;
}

QVariantMap Tform_obj::selectedRow() const {
  const int r = selectedAlarmRow();
  return r >= 0 ? m_ds7->rowValues(r) : QVariantMap();
}

// The selected event is kept across the reload. The definition is reloaded only when the radio
// choice changed, and a failed load clears m_ds7Name so the next call tries again. After opening,
// the last row whose event matches m_currentEvent is selected, or row 0.
bool Tform_obj::loadAlarmList() {
  const int sel = selectedAlarmRow();
  if (sel >= 0) m_currentEvent = m_ds7->value(sel, QStringLiteral("id_sgn")).toLongLong();
  const bool onlyUnreset = m_ctx->socMode == 1 ? m_radio3->isChecked() : m_radio1->isChecked();
  const QString name = QString::fromUtf8(onlyUnreset ? kOnlyUnreset : kAllEvents);
  if (name != m_ds7Name) {
    if (const TResult r = m_ds7->load(m_ctx->optionsDir, name, m_ctx->queryUser); !r) {
      m_ds7Name.clear();
      m_ctx->error(r.error());
      return false;
    }
    m_ds7Name = name;
    applyWidths(m_grid1, m_ds7);
    applyWidths(m_grid7, m_ds7);
  }
  m_ds7->setOpenerRow({{QStringLiteral("id_obj"), m_objectId}});
  if (const TResult r = m_ds7->open(); !r) {
    m_ctx->error(r.error());
    return false;
  }
  FitColumns(activeAlarmGrid(), *m_ds7, true);
  int row = 0;
  for (int r = 0; r < m_ds7->rowCount(); ++r) {
    if (m_ds7->value(r, QStringLiteral("id_sgn")).toLongLong() == m_currentEvent) row = r;
  }
  // When no row can be selected (the list is empty), afterAlarmRowChanged runs here directly, so
  // the buttons follow the empty selection.
  if (!selectAlarmRow(row)) afterAlarmRowChanged();
  return true;
}

// The definition is loaded only while the model has none. The current object's row is selected, or
// row 0 when it has left the list. An empty list stops the sound.
bool Tform_obj::openAlarmObjects() {
  if (m_ds8->def().name.isEmpty()) {
    if (const TResult r = m_ds8->load(m_ctx->optionsDir, QString::fromUtf8(kAlarmObjects), m_ctx->queryUser); !r) {
      m_ctx->error(r.error());
      return false;
    }
    applyWidths(m_grid6, m_ds8);
    applyWidths(m_grid8, m_ds8);
  }
  if (!m_ds8->open()) return false;
  FitColumns(activeObjectsGrid(), *m_ds8, true);
  int row = 0;
  for (int r = 0; r < m_ds8->rowCount(); ++r) {
    if (m_ds8->value(r, QStringLiteral("id_obj")).toInt() == m_objectId) {
      row = r;
      break;
    }
  }
  selectAlarmObjectRow(row);
  updateWaiting();
  if (m_ds8->rowCount() == 0) stopSound();
  return true;
}

void Tform_obj::setShowAllEvents(bool all) {
  QRadioButton* want = all ? (m_ctx->socMode == 1 ? m_radio4 : m_radio2) : (m_ctx->socMode == 1 ? m_radio3 : m_radio1);
  if (!want->isChecked()) want->setChecked(true);  // comes back here through the toggle
  // m_objectId 0 means no object has been set yet, so there is no list to load.
  if (m_objectId != 0) loadAlarmList();
}

// Plain cards have no reset buttons. For socMode 1 the call steps of the selected alarm are read
// as well.
void Tform_obj::afterAlarmRowChanged() {
  if (!m_alarmMode) return;
  updateResetButtons();
  if (m_dovuz) m_dovuz->setAlarm(selectedRow().value(QStringLiteral("id_sgn")).toLongLong());
  if (m_ctx->socMode == 1) readCallSteps();
}

// Both reset buttons follow one answer from ResetAllowed, which takes the journal-record rule and
// the selected event; with no selection the event id is 0.
void Tform_obj::updateResetButtons() {
  const QVariantMap row = selectedRow();
  const bool allowed =
      ResetAllowed(*m_ctx->conn, m_ctx->requireJournalRecord, row.value(QStringLiteral("id_sgn")).toLongLong());
  m_resetOne->setEnabled(allowed);
  m_resetAll->setEnabled(allowed);
}

// A record type must be chosen, and when comments are required, a comment that is only blanks does
// not count.
void Tform_obj::updateJournalButton() {
  bool on = m_recordType->currentIndex() > 0;
  if (on && m_ctx->requireJournalComment) on = !m_journalComment->text().trimmed().isEmpty();
  m_addRecord->setEnabled(on);
}

void Tform_obj::popUp() {
  show();
  raise();
  activateWindow();
  startSound();
}

// The sound file is updated in both modes; the buttons exist only in alarm mode.
void Tform_obj::settingsChanged() {
  m_sound->setFile(m_ctx->soundFile());
  if (!m_alarmMode) return;
  updateResetButtons();
  updateJournalButton();
}

void Tform_obj::startSound() { m_sound->start(); }
void Tform_obj::stopSound() { m_sound->stop(); }
bool Tform_obj::soundActive() const { return m_sound->isActive(); }

void Tform_obj::closeWindow() {
  stopSound();
  close();
}

// Closing always stops the sound and the recount. The grids' column layouts are written back only
// in alarm mode, while the card pages write theirs every time.
void Tform_obj::closeEvent(QCloseEvent* e) {
  stopSound();
  m_refresh->stop();
  // The operator's column layout goes back into the definition files.
  auto writeBack = [this](QTableView* grid, TDefTableModel* model) {
    if (model->def().name.isEmpty() || model->columnCount() == 0) return;
    QList<QPair<QString, int>> cols;
    for (int v = 0; v < model->columnCount(); ++v) {
      // The columns are walked in visual order: if the operator dragged column 2 to the front, v=0
      // maps to logical 2, so that field and its width are written first.
      const int logical = grid->horizontalHeader()->logicalIndex(v);
      cols << qMakePair(model->columnDef(logical).field, grid->columnWidth(logical));
    }
    // The window is closing: a layout that cannot be saved is only lost.
    (void)WriteBackColumns(TableDefPath(m_ctx->optionsDir, model->def().name), &model->def(), cols);
  };
  if (m_alarmMode) {
    writeBack(activeAlarmGrid(), m_ds7);
    writeBack(activeObjectsGrid(), m_ds8);
  }
  m_pages->writeBack();
  e->accept();
}

// Only rows with id_show 1 are alarms, and only the two unhandled states may be reset. The chosen
// record type is sent as the action only when one is chosen. Whatever the outcome, the list is
// reloaded and the feed told; if the list is then empty, the window moves to the object that the
// refreshed list selects.
void Tform_obj::resetSelected() {
  const QVariantMap row = selectedRow();
  if (row.value(QStringLiteral("id_show")).toInt() != 1) {
    m_ctx->show(QMessageBox::Information, QString::fromUtf8(kNotAnAlarm));
  } else {
    const int pr = row.value(QStringLiteral("id_pr")).toInt();
    if (pr != kEventUnhandled && pr != kEventForwardedUnhandled) {
      // Resetting twice would append the note again and store a second closing event.
      m_ctx->show(QMessageBox::Information, QStringLiteral("Выбранная тревога уже сброшена!"));
    } else {
      TAlarmRef a;
      a.sgnId = row.value(QStringLiteral("id_sgn")).toLongLong();
      a.objectId = row.value(QStringLiteral("id_obj")).toInt();
      a.alarmRowId = row.value(QStringLiteral("alarm_id")).toLongLong();
      a.sdate = rowDate(row.value(QStringLiteral("sdate")));
      a.zona = row.value(QStringLiteral("zona")).toInt();
      a.razdel = row.value(QStringLiteral("razdel")).toInt();
      TResetRequest req;
      req.login = m_ctx->user.login;
      req.comment = m_journalComment->text();
      if (m_recordType->currentIndex() > 0) req.action = m_recordType->currentText();
      if (const TResult r = ResetAlarm(*m_ctx->conn, a, req); !r) {
        // A failure clears the result line, so an earlier success is not left showing next to the
        // error box.
        tellResetResult(QString());
        m_ctx->show(QMessageBox::Critical, QString::fromUtf8(kResetFailedText) + r.error());
      } else {
        tellResetResult(QStringLiteral("Сброшена тревога № %1 (раздел %2, зона %3) %4 %5")
                            .arg(a.sgnId)
                            .arg(a.razdel)
                            .arg(a.zona)
                            .arg(ofThing(m_ctx->socMode), m_title->text()));
      }
    }
  }
  loadAlarmList();
  if (onAlarmObjectsChanged) onAlarmObjectsChanged();
  if (m_ds7->rowCount() == 0) {
    openAlarmObjects();
    switchToSelectedObject();
  }
}

// With 0 pending alarms nothing is asked or reset. With -1, when the count could not be read, the
// question leaves the number out. For socMode 1 the client tab's chosen steps are sent instead of
// a record type.
void Tform_obj::resetAll() {
  // The operator confirms which object and how many alarms: a reset cannot be undone.
  const QString who = m_title->text();
  const qint64 pending = pendingAlarmsOf(m_objectId);
  if (pending == 0) {
    tellResetResult(QStringLiteral("У %1 %2 нет несброшенных тревог").arg(ofThing(m_ctx->socMode), who));
    return;
  }
  const QString question = pending > 0
                               ? QStringLiteral("Сбросить все тревоги (%1) %2 %3?").arg(pending).arg(ofThing(m_ctx->socMode), who)
                               : QStringLiteral("Сбросить все тревоги %1 %2?").arg(ofThing(m_ctx->socMode), who);
  if (!m_ctx->ask(question)) return;
  TResetRequest req;
  req.login = m_ctx->user.login;
  req.comment = m_journalComment->text();
  if (m_ctx->socMode != 1 && m_recordType->currentIndex() > 0) req.action = m_recordType->currentText();
  if (m_ctx->socMode == 1) req.steps = m_client->chosenSteps();
  QStringList errors;
  // done counts the alarms reset. Each failure adds one line to errors, and all of them are shown
  // in one box.
  const int done = ResetAllAlarmsOfObject(*m_ctx->conn, m_objectId, req, &errors);
  tellResetResult(QStringLiteral("Сброшено тревог %1 %2: %3").arg(ofThing(m_ctx->socMode), who, QString::number(done)) +
                  (errors.isEmpty() ? QString() : QStringLiteral(", с ошибкой: %1").arg(errors.size())));
  if (!errors.isEmpty()) m_ctx->show(QMessageBox::Critical, QString::fromUtf8(kResetFailedText) + errors.join(QStringLiteral("\r\n")));
  openAlarmObjects();
  switchToSelectedObject();
  // The lists are refreshed and the window moves on for every mode; only for modes other than 1
  // are the alarm list reloaded, the feed told and the grid repainted here.
  if (m_ctx->socMode != 1) {
    loadAlarmList();
    if (onAlarmObjectsChanged) onAlarmObjectsChanged();
    activeAlarmGrid()->viewport()->update();
  }
}

// The button state is checked again, so a call that does not come from the button follows the same
// rules. The record goes to the selected row's object, or to the current object when nothing is
// selected, in which case the event id is 0.
void Tform_obj::addJournalRecord() {
  if (!m_addRecord->isEnabled()) return;
  const QVariantMap row = selectedRow();
  const QString comment = m_journalComment->text();
  const QString tooLong = JournalCommentTooLong(comment);
  if (!tooLong.isEmpty()) {
    m_ctx->show(QMessageBox::Warning, tooLong);
    return;
  }
  const int objectId = row.isEmpty() ? m_objectId : row.value(QStringLiteral("id_obj")).toInt();
  if (const TResult r = AddJournalRecord(*m_ctx->conn, objectId, m_recordType->currentData().toInt(), comment,
                                         m_ctx->user.id, row.value(QStringLiteral("id_sgn")).toLongLong(),
                                         QDateTime::currentDateTime());
      !r) {
    m_ctx->error(r.error());
    return;
  }
  m_recordType->setCurrentIndex(0);
  m_journalComment->clear();
  // Cleared inputs disable the journal button again, and the reset buttons are asked again because
  // their rule takes journal records into account.
  updateResetButtons();
}

// A null event id becomes -1, which loadAlarmList does not find, so it falls back to row 0. The
// result line is saved before clearJournalInput so it survives the move.
void Tform_obj::switchToSelectedObject() {
  const QModelIndex i = activeObjectsGrid()->currentIndex();
  if (!i.isValid() || i.row() >= m_ds8->rowCount()) return;
  const int id = m_ds8->value(i.row(), QStringLiteral("id_obj")).toInt();
  if (id <= 0) return;
  const QString lastResult = m_resetResult ? m_resetResult->text() : QString();
  if (id != m_objectId) clearJournalInput();
  // What was just reset stays readable after the window moved on by itself.
  tellResetResult(lastResult);
  m_objectId = id;
  m_currentEvent = m_ds8->value(i.row(), QStringLiteral("id_sgn")).isNull()
                       ? -1
                       : m_ds8->value(i.row(), QStringLiteral("id_sgn")).toLongLong();
  // A failed card read is not reported here; the alarm list is still reloaded for the new object.
  loadCardPart();
  // The list's own selection must not carry the previous object's event over.
  activeAlarmGrid()->setCurrentIndex(QModelIndex());
  loadAlarmList();
  updateWaiting();
}

// Lists are reloaded only when the pending count changes: from 4 to 5 they reload, and 5 again
// does nothing. An empty object list stops the sound on every tick.
void Tform_obj::alarmRefreshTick() {
  qint64 count = 0;
  if (!CountPendingAlarms(*m_ctx->conn, m_ctx->user, &count)) return;
  if (count != m_lastAlarmCount) {
    m_lastAlarmCount = count;
    if (openAlarmObjects()) loadAlarmList();
  }
  if (m_ds8->rowCount() == 0) stopSound();
}

// --- client call procedure (the client tab) ----------------------------------------------------

void Tform_obj::readCallSteps() { m_client->readCallSteps(); }
// These forward to the client tab, which holds the call procedure.
void Tform_obj::stepCall() { m_client->stepCall(); }
void Tform_obj::stepAlarmCall() { m_client->stepAlarmCall(); }
void Tform_obj::stepResult() { m_client->stepResult(); }

// Hanging up cancels and joins a running dial, then hangs up and drops the dialer. A call needs a
// configured port and no dial in progress; without a port the button returns to hang-up. The first
// non-empty phone number is dialled, and the number stays empty when there is none.
void Tform_obj::dialClient(bool call) {
  if (!m_sbCall) return;
  auto backToHangUp = [this] { m_sbHangUp->setChecked(true); };
  if (!call) {
    if (m_dialer) m_dialer->cancel();
    if (m_dialThread) {
      m_dialThread->wait();
      delete m_dialThread;
      m_dialThread = nullptr;
    }
    if (m_dialer) m_dialer->hangUp();
    m_dialer.reset();
    return;
  }
  if (m_ctx->callComm.trimmed().isEmpty() || m_dialThread) {
    if (!m_dialThread) backToHangUp();
    return;
  }
  QStringList phones;
  ReadObjectPhones(*m_ctx->conn, m_objectId, &phones);
  QString number;
  for (const QString& p : phones) {
    if (!p.isEmpty()) {
      number = p;
      break;
    }
  }
  m_dialer = std::make_unique<TVoiceDialer>();
  TVoiceDialer* dialer = m_dialer.get();
  const QString port = m_ctx->callComm.trimmed();
  // The thread uses a raw pointer to the dialer, which m_dialer keeps alive until the thread has
  // been joined. The result is posted back to the window's thread.
  m_dialThread = QThread::create([this, dialer, port, number] {
    const TResult dialled = dialer->dial(port, number);
    QMetaObject::invokeMethod(this, [this, dialled] { finishDial(dialled.ok(), dialled.error()); },
                              Qt::QueuedConnection);
  });
  m_dialThread->start();
}

// The finished thread is joined and freed. On success the dialer is kept, so the line stays open
// until hang-up; on failure the buttons return to hang-up and the error is reported.
void Tform_obj::finishDial(bool ok, const QString& error) {
  if (m_dialThread) {
    m_dialThread->wait();
    delete m_dialThread;
    m_dialThread = nullptr;
  }
  if (ok) return;
  m_sbHangUp->setChecked(true);
  m_dialer.reset();
  m_ctx->error(error);
}
