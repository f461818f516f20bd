/*
 * Builds the settings dialog for section Main of Config.ini: five check boxes, an update period,
 * two alarm sound files with browse and play buttons, a modem port chooser and a feed indicator.
 * load() fills the widgets from the file. save() writes them back, reloads the session
 * configuration and emits saved(). done() saves on every close, whether accepted or rejected.
 * Sound errors from the play buttons and from the players' asynchronous status go to the same red
 * label and to the log.
 */
#include "xqm6/app/setupdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QFrame>
#include <QRegion>
#include <QtDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QSoundEffect>
#include <QSpinBox>
#include <QUrl>
#include <QVBoxLayout>

#include "xqm6/app/errorreport.h"
#include "xqm6/app/session.h"
#include "xqm6/core/socmode.h"
#include "xqm6/core/soundfile.h"

namespace {
QCheckBox* box(QWidget* p, const QString& name, const QString& text) {
  auto* c = new QCheckBox(text, p);
  c->setObjectName(name);
  c->setProperty("Tag", 1);
  return c;
}
// A configured sound name is resolved against the application directory.
QString soundPath(const QString& configured) { return ResolveSoundFile(configured, Session().appDir); }
// A sound that cannot be loaded does not play; the play button says why.
void loadSound(QSoundEffect* s, const QString& file) { s->setSource(QUrl::fromLocalFile(soundPath(file))); }
}  // namespace

Tform_setup::Tform_setup(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("form_setup"));
  setWindowTitle(QStringLiteral("Настройка"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* notice = new QLabel(QStringLiteral("Все настройки COM портов необходимо производить в программе Gathex"), this);
  notice->setStyleSheet(QStringLiteral("color: red"));
  RefreshSignals = box(this, QStringLiteral("RefreshSignals"), QStringLiteral("Обновлять ленту событий"));
  CbUpdateObjMap = box(this, QStringLiteral("CbUpdateObjMap"), QStringLiteral("Обновлять карту объекта"));
  AllowSnapshots = box(this, QStringLiteral("AllowSnapshots"), QStringLiteral("Разрешить снимки ленты событий"));
  cbRequireJournalComment = box(this, QStringLiteral("cbRequireJournalComment"),
                                QStringLiteral("Запретить добавление записи в журнал событий без ввода комментария"));
  cbRequireJournalRecord = box(this, QStringLiteral("cbRequireJournalRecord"),
                               QStringLiteral("Запретить сброс тревог без добавления записи в журнал событий"));
  UpdPer = new QSpinBox(this);
  UpdPer->setObjectName(QStringLiteral("UpdPer"));
  // The period is kept between 1 and 3600 seconds; 30 only holds until load() sets the value from
  // the file.
  UpdPer->setRange(1, 3600);
  UpdPer->setValue(30);
  SoundAlarm = new QLineEdit(this);
  SoundAlarm->setMinimumWidth(320);
  SoundAlarm->setObjectName(QStringLiteral("SoundAlarm"));
  teReminderAlarm = new QLineEdit(this);
  teReminderAlarm->setObjectName(QStringLiteral("teReminderAlarm"));
  teReminderAlarm->setMinimumWidth(320);
  cbCom = new QComboBox(this);
  cbCom->setObjectName(QStringLiteral("cbCom"));
  // The box is editable so that a port not currently listed can still be typed or shown.
  cbCom->setEditable(true);
  alarmPlayer = new QSoundEffect(this);
  reminderPlayer = new QSoundEffect(this);
  lbSoundError = new QLabel(this);
  lbSoundError->setObjectName(QStringLiteral("lbSoundError"));
  lbSoundError->setStyleSheet(QStringLiteral("color: red"));
  lbSoundError->setWordWrap(true);
  lbSoundError->hide();
  LifeSignal = new QFrame(this);
  LifeSignal->setObjectName(QStringLiteral("LifeSignal"));
  LifeSignal->setFixedSize(16, 16);
  // The elliptical mask turns the 16×16 frame into a circle, and auto-fill makes its background
  // colour visible.
  LifeSignal->setMask(QRegion(0, 0, 16, 16, QRegion::Ellipse));
  LifeSignal->setAutoFillBackground(true);
  SignalsLabel = new QLabel(this);
  SignalsLabel->setObjectName(QStringLiteral("SignalsLabel"));
  for (QSoundEffect* player : {alarmPlayer, reminderPlayer}) {
    // Only a change to Error status reports anything. SoundFileProblem gives the specific reason
    // when it finds one; otherwise a generic message with the path is shown.
    connect(player, &QSoundEffect::statusChanged, this, [this, player] {
      if (player->status() != QSoundEffect::Error) return;
      const QString path = player->source().toLocalFile();
      const QString problem = SoundFileProblem(path);
      const QString text = QStringLiteral("Не удалось воспроизвести звук: ") +
                           (problem.isEmpty() ? QStringLiteral("ошибка воспроизведения файла %1").arg(path) : problem);
      lbSoundError->setText(text);
      lbSoundError->show();
      qWarning().noquote() << text;
    });
  }

  // Both buttons of a row share one player, so a browsed file is loaded at once and plays without
  // reloading.
  auto soundRow = [this](QLineEdit* edit, QSoundEffect* player) {
    auto* h = new QHBoxLayout;
    h->addWidget(edit, 1);
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    auto* play = new QPushButton(QStringLiteral("▶"), this);
    h->addWidget(browse);
    h->addWidget(play);
    connect(browse, &QPushButton::clicked, this, [this, edit, player] {
      const QString f = QFileDialog::getOpenFileName(this, QString(), Session().path(QStringLiteral("sounds")),
                                                     QStringLiteral("Звуковые файлы (*.wav)"));
      // Cancelling the file dialog leaves both the edit and the player as they were.
      if (f.isEmpty()) return;
      edit->setText(f);
      loadSound(player, f);
    });
    // The play button is named after its edit, for example SoundAlarmPlay.
    play->setObjectName(edit->objectName() + QStringLiteral("Play"));
    connect(play, &QPushButton::clicked, this, [this, edit, player] { playSound(edit, player); });
    return h;
  };
  auto* period = new QHBoxLayout;
  period->addWidget(UpdPer);
  period->addWidget(new QLabel(QStringLiteral("сек."), this));
  period->addStretch();
  auto* f = new QFormLayout;
  f->addRow(QStringLiteral("Период обновления:"), period);
  f->addRow(QStringLiteral("Звук тревоги"), soundRow(SoundAlarm, alarmPlayer));
  f->addRow(QStringLiteral("Звук напоминания"), soundRow(teReminderAlarm, reminderPlayer));
  auto* comLabel = new QLabel(QStringLiteral("Com порт модема:"), this);
  f->addRow(comLabel, cbCom);
  // The modem port row is shown only when SocMode() returns 1.
  comLabel->setVisible(SocMode() == 1);
  cbCom->setVisible(SocMode() == 1);
  cbCom->clear();
  // Ports are listed once, at construction; a configured port that is missing still appears as
  // typed text through setCurrentText.
  for (const QSerialPortInfo& p : QSerialPortInfo::availablePorts()) cbCom->addItem(p.portName());
  auto* indicator = new QHBoxLayout;
  indicator->addWidget(LifeSignal);
  indicator->addWidget(SignalsLabel, 1);
  f->addRow(QString(), lbSoundError);
  f->addRow(QStringLiteral("Лента событий:"), indicator);
  auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  auto* v = new QVBoxLayout(this);
  v->addWidget(notice);
  for (QCheckBox* c : {RefreshSignals, CbUpdateObjMap, AllowSnapshots, cbRequireJournalComment, cbRequireJournalRecord})
    v->addWidget(c);
  v->addLayout(f);
  v->addWidget(close, 0, Qt::AlignRight);
  // load() runs last, once every widget it fills exists.
  load();
}

void Tform_setup::load() {
  // Each load reads the file again, so changes made to it since the last load appear.
  const TXqmConfig c = ReadXqmConfig(Session().configPath());
  RefreshSignals->setChecked(c.refreshSignals);
  CbUpdateObjMap->setChecked(c.updateObjectMap);
  AllowSnapshots->setChecked(c.allowSnapshots);
  cbRequireJournalComment->setChecked(c.requireJournalComment);
  cbRequireJournalRecord->setChecked(c.requireJournalRecord);
  UpdPer->setValue(c.updatePeriod);
  SoundAlarm->setText(c.soundAlarm);
  teReminderAlarm->setText(c.reminderAlarm);
  cbCom->setCurrentText(c.callComm);
  // Preloading the configured files lets a broken file report through the player's status before
  // play is pressed.
  loadSound(alarmPlayer, c.soundAlarm);
  loadSound(reminderPlayer, c.reminderAlarm);
}

bool Tform_setup::save() {
  // The full configuration is read first, so fields this dialog does not show keep their current
  // values in c.
  TXqmConfig c = ReadXqmConfig(Session().configPath());
  c.refreshSignals = RefreshSignals->isChecked();
  c.updateObjectMap = CbUpdateObjMap->isChecked();
  c.allowSnapshots = AllowSnapshots->isChecked();
  c.requireJournalComment = cbRequireJournalComment->isChecked();
  c.requireJournalRecord = cbRequireJournalRecord->isChecked();
  c.updatePeriod = UpdPer->value();
  c.soundAlarm = SoundAlarm->text();
  c.reminderAlarm = teReminderAlarm->text();
  c.callComm = cbCom->currentText();
  if (const TResult r = WriteMainSettings(Session().configPath(), c); !r) {
    ReportError(r.error(), this);
    return false;
  }
  // The session takes a fresh read of the file rather than c, so it holds exactly what was
  // written.
  Session().config = ReadXqmConfig(Session().configPath());
  emit saved();
  return true;
}

bool Tform_setup::playSound(QLineEdit* edit, QSoundEffect* player) {
  const QString path = soundPath(edit->text());
  const QString problem = SoundFileProblem(path);
  // The file is checked before the player is touched; a problem is shown and logged, and nothing
  // is played.
  if (!problem.isEmpty()) {
    lbSoundError->setText(QStringLiteral("Не удалось воспроизвести звук: ") + problem);
    lbSoundError->show();
    qWarning().noquote() << lbSoundError->text();
    return false;
  }
  lbSoundError->clear();
  lbSoundError->hide();
  // The source is reset only when the path changed, so repeated plays do not reload the file.
  if (player->source() != QUrl::fromLocalFile(path)) player->setSource(QUrl::fromLocalFile(path));
  player->play();  // a failure of the device shows through the player's status
  return true;
}

void Tform_setup::done(int r) {
  // The result of save is ignored: on a failed write the error is already reported and the dialog
  // still closes.
  save();
  QDialog::done(r);
}
