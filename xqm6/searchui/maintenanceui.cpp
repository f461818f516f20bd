/*
 * Wraps the maintenance commands in administrator dialogs: it asks every question in turn, runs
 * the command, reports an error, and refreshes the feed. TMaintenanceDialogs is a set of
 * callbacks, any of which may be empty. A missing confirm counts as No and a missing pickDate as
 * cancelled, so nothing runs without answers. WidgetMaintenanceDialogs fills the callbacks with Qt
 * message boxes, the date dialog and one progress window that is created lazily.
 */
#include "xqm6/searchui/maintenanceui.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <memory>

#include "xqm6/searchui/selectdate.h"

namespace {
bool askAll(const QStringList& questions, const TMaintenanceDialogs& ui) {
  // Stops at the first No. An empty list of questions counts as every one answered.
  for (const QString& q : questions)
    if (!ui.confirm || !ui.confirm(q)) return false;
  return true;
}
}  // namespace

bool RunMaintenanceAsking(TDBConnection& conn, TMaintenance command, const TMaintenanceDialogs& ui) {
  if (!askAll(MaintenanceQuestions(command), ui)) return false;
  // A deletion that did not happen is said so: the administrator must not take it for done.
  if (const TResult r = RunMaintenance(conn, command); !r) {
    if (ui.error) ui.error(QStringLiteral("Ошибка: ") + r.text());
    return false;
  }
  // The refresh happens only after a successful run of a command that emptied events or objects.
  if (MaintenanceRefreshesFeed(command) && ui.refreshFeed) ui.refreshFeed();
  return true;
}

bool DeleteArchiveAsking(TDBConnection& conn, const TMaintenanceDialogs& ui, int batch) {
  if (!ui.confirm || !ui.confirm(QStringLiteral("Удалить сигналы из архива до указанной даты?"))) return false;
  const std::optional<QDate> day = ui.pickDate ? ui.pickDate() : std::nullopt;
  if (!day || !day->isValid()) return false;
  // The date shown in the question comes from the same ArchiveDeletionLimit that the delete uses,
  // so the administrator confirms the exact limit applied.
  const QString limit = ArchiveDeletionLimit(*day).toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
  if (!askAll({QStringLiteral("Вы действительно хотите удалить все сигналы из архива до ") + limit,
               QStringLiteral("Вы действительно этого хотите?")},
              ui))
    return false;
  qint64 deleted = 0;
  const TResult r = DeleteArchiveUpTo(conn, *day, batch, ui.progress, &deleted);
  // The refresh runs even on failure, because the batches that were committed before the error
  // remain deleted. The error text then gives their count.
  if (ui.refreshFeed) ui.refreshFeed();
  if (!r) {
    if (ui.error) ui.error(QStringLiteral("Ошибка: ") + r.text() + QStringLiteral(" (удалено событий: %1)").arg(deleted));
    return false;
  }
  return true;
}

TMaintenanceDialogs WidgetMaintenanceDialogs(QWidget* parent, std::function<void()> refreshFeed) {
  TMaintenanceDialogs ui;
  ui.confirm = [parent](const QString& q) {
    // No is the default button, so pressing Enter alone does not confirm.
    return QMessageBox::question(parent, QApplication::applicationDisplayName(), q, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };
  ui.pickDate = [parent]() -> std::optional<QDate> {
    Tform_select_date d(parent);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    return d.date();
  };
  ui.error = [parent](const QString& text) {
    QMessageBox::critical(parent, QApplication::applicationDisplayName(), text);
  };
  ui.refreshFeed = std::move(refreshFeed);
  // One progress window for the whole deletion, shown once it takes a while.
  auto dialog = std::make_shared<std::unique_ptr<QProgressDialog>>();
  ui.progress = [parent, dialog](qint64 deleted) {
    if (!*dialog) {
      *dialog = std::make_unique<QProgressDialog>(QStringLiteral("Удаление событий из архива…"),
                                                  QStringLiteral("Остановить"), 0, 0, parent);
      (*dialog)->setWindowModality(Qt::WindowModal);
      (*dialog)->setMinimumDuration(500);
    }
    (*dialog)->setLabelText(QStringLiteral("Удалено событий: %1").arg(deleted));
    // Lets the window paint and receive the Остановить click between batches. A cancel makes this
    // return false, and DeleteArchiveUpTo then stops after the current batch.
    QApplication::processEvents();
    return !(*dialog)->wasCanceled();
  };
  return ui;
}
