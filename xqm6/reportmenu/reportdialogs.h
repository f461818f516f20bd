#pragma once
#include <QDialog>

#include "xqm6/reports/consolereport.h"

class QCalendarWidget;
class QLineEdit;

// "Задайте период для отчета": two calendars with week numbers and the times "00:00" and "23:59".
class Tform_report : public QDialog {
  Q_OBJECT
 public:
  explicit Tform_report(QWidget* parent = nullptr);
  TConsolePeriod period() const;
  QCalendarWidget* d1;
  QCalendarWidget* d2;
  QLineEdit* MaskEdit1;
  QLineEdit* MaskEdit2;
};

// The free parameter: caption and heading "Param1_Text", the proposed "Param1".
class Tform_param : public QDialog {
  Q_OBJECT
 public:
  Tform_param(const QString& question, const QString& proposal, QWidget* parent = nullptr);
  QString answer() const;
  QLineEdit* edit;
};
