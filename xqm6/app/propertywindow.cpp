/*
 * Shows one row of a table model as a tabbed form. Each column marked for pages becomes a label
 * and a line edit on the tab named by its page, and edits go straight into the model's row.
 * Pending edits are posted before moving to another row, refreshing or closing. build() deletes
 * and recreates every page from the current row, so it runs after anything that changes the row or
 * its values.
 */
#include "xqm6/app/propertywindow.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "xqm6/app/aboutbox.h"
#include "xqm6/app/errorreport.h"
#include "xqm6/app/treewindow.h"
#include "xqm6/core/deftablemodel.h"
#include "xqm6/widgets/navigator.h"

Tform_tabs::Tform_tabs(TDefTableModel* model, int row, QWidget* parent)
    : QDialog(parent), m_model(model), m_row(row), m_pages(new QTabWidget(this)) {
  setObjectName(QStringLiteral("form_tabs"));
  setWindowTitle(QStringLiteral("Свойства: ") + model->def().name);
  auto* v = new QVBoxLayout(this);
  auto* menu = new QMenuBar(this);
  QMenu* help = menu->addMenu(QStringLiteral("?"));
  help->addAction(QStringLiteral("Справочная система"), this, [this] {
    QMessageBox::information(this, windowTitle(), QStringLiteral("Справочная система не установлена."));
  });
  help->addAction(QStringLiteral("О программе..."), this, [this] { ShowAbout(this); });
  v->setMenuBar(menu);
  auto* bar = new QToolBar(this);
  TNavigatorHooks nav;
  nav.rowCount = [this] { return m_model->rowCount(); };
  nav.current = [this] { return m_row; };
  nav.go = [this](int r) {
    // Moving is refused for the same row, or when posting the pending edit fails, so a failed post
    // keeps the form on its row with the error shown.
    if (r == m_row || !postPending()) return;
    m_row = r;
    build();
  };
  nav.edit = [this] { m_model->edit(m_row); };
  nav.post = [this] { postPending(); };
  // Cancelling drops the model's edit and rebuilds the pages, so the fields show the stored values
  // again.
  nav.cancel = [this] {
    m_model->cancel();
    build();
  };
  AddNavigator(bar, nav);
  bar->addSeparator();
  bar->addAction(QStringLiteral("Обновить"), this, [this] {
    if (!postPending()) return;
    // A failed refresh is reported, but the form is still rebuilt from whatever the model now
    // holds.
    if (const TResult r = m_model->refreshRowFromDatabase(m_row); !r) ReportError(r.error(), this);
    build();
  });
  bar->addAction(QStringLiteral("Тревога"), this, [this] {
    postPending();
    QApplication::exit(0);
    ::exit(0);
  });
  bar->addAction(QStringLiteral("Закрыть"), this, &QDialog::accept);
  v->addWidget(bar);
  v->addWidget(m_pages);
  build();
}

void Tform_tabs::build() {
  // removeTab does not delete the page, so each page is deleted here, and its labels, edits and
  // buttons go with it.
  while (m_pages->count() > 0) {
    QWidget* w = m_pages->widget(0);
    m_pages->removeTab(0);
    delete w;
  }
  QHash<QString, int> rowsOf;
  int tallest = 0;
  int widest = 0;
  const TTableDef& def = m_model->def();
  for (int i = 0; i < def.columns.size(); ++i) {
    const TColumnDef& c = def.columns[i];
    if (!c.onPages) continue;
    QWidget* page = nullptr;
    // Columns with the same page name share one tab; tabs appear in the order their first column
    // is met.
    for (int p = 0; p < m_pages->count(); ++p) {
      if (m_pages->tabText(p) == c.pageName()) page = m_pages->widget(p);
    }
    if (!page) {
      page = new QWidget;
      m_pages->addTab(page, c.pageName());
    }
    // Each page keeps its own running offset: its first field sits at y 25, its second at 50, and
    // so on.
    const int y = (rowsOf[c.pageName()] += 25);
    auto* label = new QLabel(c.title, page);
    label->setGeometry(0, y, 150, 20);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* edit = new QLineEdit(page);
    edit->setObjectName(c.field);
    // The 22 px edit starts 3 px above the 20 px label so the two line up.
    edit->setGeometry(155, y - 3, c.editWidth, 22);
    edit->setText(m_model->value(m_row, c.field).toString());
    edit->setReadOnly(c.readOnly);
    const QString field = c.field;
    connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& t) {
      // An emptied field is stored as a null value, not as an empty string.
      m_model->setValue(m_row, field, t.isEmpty() ? QVariant() : QVariant(t));
    });
    int right = 155 + c.editWidth;
    // Only lookups that are not statements get a picker button, which adds 27 px (a 5 px gap plus
    // 22 px) to the row's right edge.
    if (!c.lookup.isEmpty() && !c.lookupIsStatement()) {
      auto* b = new QToolButton(page);
      b->setText(QStringLiteral("..."));
      b->setToolTip(c.lookup);
      b->setAutoRaise(true);
      b->setGeometry(right + 5, y - 3, 22, 22);
      right += 27;
      // The column index is captured, not a reference to c, and the column is looked up again at
      // click time.
      connect(b, &QToolButton::clicked, this, [this, i] {
        const TColumnDef& col = m_model->def().columns[i];
        QVariantMap chosen;
        if (!PickFromTree(col.lookup, this, &chosen)) return;
        // Every column in the same lookup group that exists in the model takes the picked record's
        // value, keyed by its lookup field in lower case; then the row is posted and the form
        // rebuilt.
        for (const TColumnDef& g : m_model->def().columns) {
          if (g.lookupGroup == col.lookupGroup && m_model->fieldExists(g.field))
            m_model->setValue(m_row, g.field, chosen.value(g.lookupField.toLower()));
        }
        postPending();
        build();
      });
    }
    tallest = qMax(tallest, y);
    widest = qMax(widest, right);
  }
  // Example: an edit 200 wide with a picker gives right = 155 + 200 + 27 = 382, so the window is
  // 482 wide.
  resize(widest + 100, tallest + 150);
}

bool Tform_tabs::postPending() {
  // With no row being edited there is nothing to post, which counts as success.
  if (m_model->editingRow() < 0) return true;
  const TResult posted = m_model->post();
  if (!posted) ReportError(posted.error(), this);
  return posted.ok();
}

void Tform_tabs::done(int r) {
  // Every way of closing passes through here; a failed post is reported, but the dialog still
  // closes.
  postPending();
  QDialog::done(r);
}
