#pragma once
#include <QString>
#include <QStringList>

class QComboBox;
class QWidget;

// The editable combo boxes of the login dialogs that offer what was typed before.
QComboBox* HistoryBox(QWidget* parent, const QString& name);
// The box's entries in order.
QStringList HistoryEntries(const QComboBox* box);
// Fills the box with the history and shows the value.
void SetHistory(QComboBox* box, const QStringList& history, const QString& value);
