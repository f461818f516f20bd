#pragma once
#include <QDate>
#include <QString>
#include <functional>
#include <optional>

#include "xqm6/search/maintenance.h"

class TDBConnection;
class QWidget;

// How a maintenance command talks to the administrator.
struct TMaintenanceDialogs {
  std::function<bool(const QString& question)> confirm;  // Yes/No; true = Yes
  std::function<std::optional<QDate>()> pickDate;        // "Выберите дату"; nullopt = cancelled
  std::function<void(const QString& text)> error;
  std::function<void()> refreshFeed;
  // The archive deletion's progress: rows deleted so far; false = stop after this batch.
  std::function<bool(qint64 deleted)> progress;
};

// Asks the command's questions and, when every answer is Yes, runs it. True when it ran.
bool RunMaintenanceAsking(TDBConnection& conn, TMaintenance command, const TMaintenanceDialogs& ui);
// "Удалить все события из архива до указанной даты" with its questions and the date dialog.
bool DeleteArchiveAsking(TDBConnection& conn, const TMaintenanceDialogs& ui, int batch = 10000);
// The dialogs of the main window: message boxes, the date dialog and a progress window.
TMaintenanceDialogs WidgetMaintenanceDialogs(QWidget* parent, std::function<void()> refreshFeed);
