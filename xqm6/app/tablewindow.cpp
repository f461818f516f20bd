/*
 * Shows a table definition as a grid window with a document menu and a navigator toolbar for
 * adding, deleting, refreshing, showing details and exporting rows. fill() must run before the
 * grid holds data: it loads the definition with the user's rights, restores the saved window state
 * once, and opens the model with the opener's row. Edits are posted on refresh, on closing and
 * through the navigator, and every grid or model failure is reported through fail(). Closing does
 * not delete the window, so fill() can run again on it.
 */
#include "xqm6/app/tablewindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMessageBox>
#include <QPixmap>
#include <QToolBar>

#include "xqm6/app/errorreport.h"
#include "xqm6/app/gridexport.h"
#include "xqm6/app/propertywindow.h"
#include "xqm6/app/session.h"
#include "xqm6/widgets/navigator.h"
#include "xqm6/app/windowstate.h"
#include "xqm6/reportmenu/consolemenus.h"
#include "xqm6/reportmenu/reportmenu.h"

Tform_block::Tform_block(const QString& definition, bool withToolBar, QWidget* parent)
    : QMainWindow(parent), m_definition(definition), m_grid(new TDefGrid(&Session().conn, this)) {
  setObjectName(QStringLiteral("form_block"));
  setAttribute(Qt::WA_DeleteOnClose, false);
  setWindowTitle(definition);
  m_grid->setObjectName(QStringLiteral("DBGrid1"));
  m_grid->setIconStrip(QPixmap(Session().path(QStringLiteral("bmp1/Bitmaps.bmp"))));
  setCentralWidget(m_grid);
  connect(m_grid, &TDefGrid::failed, this, &Tform_block::fail);

  auto* doc = menuBar()->addMenu(QStringLiteral("Документ"));
  m_onTop = doc->addAction(QStringLiteral("Всегда сверху"));
  m_onTop->setObjectName(QStringLiteral("miOnTop"));
  m_onTop->setCheckable(true);
  connect(m_onTop, &QAction::toggled, this, [this](bool on) {
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // Changing window flags hides a shown window, so it is shown again if it was visible; turning
    // the option on also shows a hidden window.
    if (isVisible() || on) show();
  });
  // "Отчеты": the templates of the reports subfolder named after the window, run with the integer
  // fields of the current row; hidden when there are none.
  QMenu* reports = doc->addMenu(QStringLiteral("Отчеты"));
  reports->menuAction()->setObjectName(QStringLiteral("miReports"));
  const QString folder = Session().path(QStringLiteral("reports/") + definition);
  reports->menuAction()->setVisible(FolderHasReports(folder));
  TConsoleReportContext context;
  context.parent = this;
  context.conn = &Session().conn;
  context.user = &Session().user;
  // The row is read when a report is chosen, so the report gets the current row's values.
  context.row = [this] { return RowReportParams(m_grid->model()->rowValues(m_grid->currentRowIndex())); };
  AddConsoleReportItems(reports, folder, context);
  doc->addAction(QStringLiteral("Закрыть"), this, &QWidget::close);

  QToolBar* bar = addToolBar(QStringLiteral("Панель"));
  bar->setObjectName(QStringLiteral("ToolBar1"));
  bar->setVisible(withToolBar);
  TNavigatorHooks nav = GridNavigatorHooks(m_grid);
  // The navigator's post goes through this window so that a failed post is reported.
  nav.post = [this] { post(); };
  AddNavigator(bar, nav);
  bar->addSeparator();
  bar->addAction(QStringLiteral("Добавить"), this, [this] { addRow(); });
  m_delete = bar->addAction(QStringLiteral("Удалить"), this, [this] { deleteRow(); });
  bar->addAction(QStringLiteral("Обновить"), this, [this] { refresh(); });
  m_details = bar->addAction(QStringLiteral("Подробнее"), this, [this] { showDetails(); });
  bar->addAction(QStringLiteral("Экспорт в Excel"), this, [this] { exportToExcel(); });
  bar->addAction(QStringLiteral("Закрыть"), this, &QWidget::close);
  resize(800, 500);
}

// The window state is saved on destruction as well as on closing.
Tform_block::~Tform_block() { SaveWindowState(this, windowTitle()); }

void Tform_block::fail(const QString& error) { ReportError(error, this); }

bool Tform_block::fill(const QVariantMap& openerRow) {
  // The model is closed and the title reset first, so a failed load leaves an empty grid under the
  // definition's name.
  m_grid->model()->close();
  setWindowTitle(m_definition);
  if (const TResult r = m_grid->loadDefinition(Session().optionsDir(), m_definition, Session().queryUser()); !r) {
    fail(r.error());
    updateButtons();
    return false;
  }
  // The saved state is applied only on the first successful load, so later refills do not move or
  // resize the window.
  if (!m_stateRestored) {
    RestoreWindowState(this, windowTitle());
    m_stateRestored = true;
  }
  m_grid->model()->setOpenerRow(openerRow);
  if (const TResult r = m_grid->model()->open(); !r) {
    fail(r.error());
    updateButtons();
    return false;
  }
  if (m_grid->model()->rowCount() > 0) m_grid->setCurrentIndex(m_grid->model()->index(0, 0));
  updateButtons();
  return true;
}

void Tform_block::updateButtons() {
  const bool rows = m_grid->model()->rowCount() > 0;
  m_delete->setEnabled(rows);
  m_details->setEnabled(rows);
}

bool Tform_block::addRow(bool ask) {
  if (ask && QMessageBox::question(this, windowTitle(), QStringLiteral("Добавить?"),
                                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return false;
  int r = -1;
  // insertNew returns the new row's index through r; since a row now exists, both row buttons are
  // enabled.
  if (const TResult inserted = m_grid->model()->insertNew(&r); !inserted) {
    fail(inserted.error());
    return false;
  }
  m_grid->setCurrentIndex(m_grid->model()->index(r, 0));
  m_delete->setEnabled(true);
  m_details->setEnabled(true);
  return true;
}

bool Tform_block::deleteRow(bool ask) {
  const int r = m_grid->currentRowIndex();
  // With no current row nothing is asked or deleted.
  if (r < 0) return false;
  if (ask && QMessageBox::question(this, windowTitle(), QStringLiteral("Удалить?"),
                                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return false;
  const TResult removed = m_grid->model()->removeAt(r);
  if (!removed) fail(removed.error());
  // Buttons are recomputed after the removal, so deleting the last row disables them.
  updateButtons();
  return removed.ok();
}

bool Tform_block::post() {
  const TResult posted = m_grid->model()->post();
  if (!posted) fail(posted.error());
  return posted.ok();
}

bool Tform_block::refresh() {
  // A pending edit is posted first; if that fails, the reload is skipped so the edit is not lost.
  if (m_grid->model()->editingRow() >= 0) {
    if (const TResult posted = m_grid->model()->post(); !posted) {
      fail(posted.error());
      return false;
    }
  }
  const TResult opened = m_grid->model()->open();
  if (!opened) fail(opened.error());
  updateButtons();
  return opened.ok();
}

void Tform_block::showDetails() {
  const int r = m_grid->currentRowIndex();
  if (r < 0) return;
  // The modal form shares the grid's model and row; the repaint afterwards shows any values
  // changed there.
  Tform_tabs w(m_grid->model(), r, this);
  w.exec();
  m_grid->viewport()->update();
}

bool Tform_block::exportToExcel(QString* file) { return ExportGrid(m_grid, this, file); }

void Tform_block::closeEvent(QCloseEvent* e) {
  // A pending edit is posted, the grid is written back and the state is saved; failures are
  // reported, but the close is always accepted.
  if (m_grid->model()->editingRow() >= 0) {
    if (const TResult posted = m_grid->model()->post(); !posted) fail(posted.error());
  }
  if (const TResult written = m_grid->writeBack(); !written) fail(written.error());
  SaveWindowState(this, windowTitle());
  e->accept();
}

void Tform_block::keyPressEvent(QKeyEvent* e) {
  // Escape closes the window; every other key is handled as usual.
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QMainWindow::keyPressEvent(e);
}
