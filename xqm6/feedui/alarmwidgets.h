#pragma once
#include <QList>
#include <QString>

#include "xqm6/feed/alarmwindowdata.h"

class QComboBox;
class QPushButton;
class QTableView;
class QWidget;

// Small pieces shared by the alarm window's tabs.
QTableView* MakeAlarmGrid(QWidget* parent, const char* name);
QPushButton* MakeAlarmButton(QWidget* parent, const char* name, const QString& caption);
// The id kept with the chosen entry (0 for none), and choosing an entry by its id (else the first).
int ComboId(const QComboBox* box);
void SelectComboId(QComboBox* box, int id);
// Fills a drop-down with pick items (and an optional first entry with id -1), first entry chosen.
void FillPickCombo(QComboBox* box, const QList<TPickItem>& items, const QString& first = {});
