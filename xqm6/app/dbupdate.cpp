/*
 * Builds a two-tab dialog for updating the database from an SQL script. The warning tab holds the
 * "run" button, and the progress tab stays hidden until a run starts. runUpdate loads the script
 * with ReadSqlScriptFile, shows its text, then hands it to RunSqlScriptText on the session
 * connection. Each statement error reported by the callback is appended to the red error pane.
 * Repeated processEvents calls keep the window repainting, because the run blocks the GUI thread
 * until the last statement.
 */
#include "xqm6/app/dbupdate.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "xqm6/app/session.h"
#include "xqm6/core/scriptrunner.h"

TFormDBUpdate::TFormDBUpdate(QWidget* parent) : QDialog(parent), m_tabs(new QTabWidget(this)) {
  setObjectName(QStringLiteral("FormDBUpdate"));
  setWindowTitle(QStringLiteral("Обновление базы из скрипта"));
  auto* warn = new QWidget;
  auto* wl = new QVBoxLayout(warn);
  auto* big = new QLabel(QStringLiteral("ВНИМАНИЕ!"), warn);
  big->setStyleSheet(QStringLiteral("color: red; font-size: 24pt; font-weight: bold"));
  auto* text = new QLabel(QStringLiteral("Перед обновлением базы данных необходимо выключить Gathex и завершить все "
                                         "программы, подключенные к базе данных (xqm6,xqm8, Проигрыватель, IBExpert и т.д.)!"),
                          warn);
  text->setWordWrap(true);
  auto* backup = new QLabel(QStringLiteral("Обязательно сделайте резервную копию базы данных  перед обновлением!"), warn);
  backup->setStyleSheet(QStringLiteral("color: red; text-decoration: underline"));
  backup->setWordWrap(true);
  auto* run = new QPushButton(QStringLiteral("Обновить базу из скрипта"), warn);
  run->setObjectName(QStringLiteral("bUpdate"));
  wl->addWidget(big);
  wl->addWidget(text);
  wl->addWidget(backup);
  wl->addStretch();
  wl->addWidget(run);
  m_tabs->addTab(warn, QStringLiteral("Внимание"));

  auto* progress = new QWidget;
  auto* pl = new QVBoxLayout(progress);
  m_heading = new QLabel(QStringLiteral("ИДЕТ ОБНОВЛЕНИЕ ИЗ СКРИПТА!"), progress);
  m_script = new QPlainTextEdit(progress);
  m_script->setReadOnly(true);
  m_errors = new QPlainTextEdit(progress);
  m_errors->setReadOnly(true);
  m_errors->setStyleSheet(QStringLiteral("color: red"));
  pl->addWidget(m_heading);
  pl->addWidget(new QLabel(QStringLiteral("Скрипт:"), progress));
  pl->addWidget(m_script, 2);
  pl->addWidget(new QLabel(QStringLiteral("Ошибки:"), progress));
  pl->addWidget(m_errors, 1);
  m_tabs->addTab(progress, QStringLiteral("Ход выполнения скрипта"));
  // The progress tab (index 1) is hidden so the dialog opens on the warning only; runUpdate makes
  // it visible.
  m_tabs->setTabVisible(1, false);
  auto* v = new QVBoxLayout(this);
  v->addWidget(m_tabs);
  resize(700, 500);
  // The script path is resolved through Session at click time, not when the dialog is built.
  connect(run, &QPushButton::clicked, this,
          [this] { runUpdate(Session().path(QStringLiteral("UpdateScript/Update_MySQL.sql"))); });
}

bool TFormDBUpdate::runUpdate(const QString& path) {
  QString text, loadError;
  // On a load failure nothing runs, and the progress tab keeps its previous state and visibility.
  if (!ReadSqlScriptFile(path, &text, &loadError)) {
    QMessageBox::critical(this, windowTitle(), QStringLiteral("Ошибка при загрузке скрипта: ") + loadError);
    return false;
  }
  m_tabs->setTabVisible(1, true);
  m_tabs->setCurrentIndex(1);
  m_heading->setText(QStringLiteral("ИДЕТ ОБНОВЛЕНИЕ ИЗ СКРИПТА!"));
  // Cleared so a second run does not show the failures of the previous one.
  m_errors->clear();
  // The operator sees what runs while it runs, not only afterwards.
  m_script->setPlainText(text);
  // The hook fires after the script text is set but before any statement runs.
  if (onScriptShown) onScriptShown();
  // Lets the tab switch and script text paint before RunSqlScriptText blocks the event loop.
  QApplication::processEvents();
  // Runs synchronously, and the heading changes only after it returns. The result is true even
  // when statements failed; false only means the file could not be loaded.
  RunSqlScriptText(Session().conn, text, [this](const TScriptError& e) {
    m_errors->appendPlainText(ScriptErrorLines(e));
    QApplication::processEvents();
  });
  m_heading->setText(QStringLiteral("Обновление завершено!"));
  return true;
}
