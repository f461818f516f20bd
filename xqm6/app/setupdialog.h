#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QSpinBox;
class QSoundEffect;

// "Настройка": the section Main of Config.ini; hidden, not destroyed, on closing.
class Tform_setup : public QDialog {
  Q_OBJECT
 public:
  explicit Tform_setup(QWidget* parent = nullptr);
  void load();
  bool save();

  QCheckBox* RefreshSignals;
  QCheckBox* CbUpdateObjMap;
  QCheckBox* AllowSnapshots;
  QCheckBox* cbRequireJournalComment;
  QCheckBox* cbRequireJournalRecord;
  QSpinBox* UpdPer;
  QLineEdit* SoundAlarm;
  QLineEdit* teReminderAlarm;
  QComboBox* cbCom;
  QSoundEffect* alarmPlayer;
  QSoundEffect* reminderPlayer;
  // The feed indicator: a circle and its label, painted by the feed while the dialog is shown.
  QFrame* LifeSignal;
  QLabel* SignalsLabel;
  // Red text when a sound cannot be played (also written to the log).
  QLabel* lbSoundError;

  // The play buttons: plays the file of the box, or says why it cannot.
  bool playSound(QLineEdit* edit, QSoundEffect* player);

 signals:
  // Section Main was written: the console applies it at once.
  void saved();

 protected:
  void done(int r) override;
};
