#pragma once
#include <QDialog>

class QCheckBox;
class QComboBox;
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

 protected:
  void done(int r) override;
};
