/*
 * Builds the record navigator toolbar, plus a set of hooks for a TDefGrid. AddNavigator adds seven
 * actions whose handlers only call the given hooks, so any window can supply its own behaviour.
 * GridNavigatorHooks moves the grid's current cell and edits, posts or cancels through its model.
 */
#include "xqm6/widgets/navigator.h"

#include <QAction>
#include <QToolBar>

#include "xqm6/widgets/defgrid.h"

void AddNavigator(QToolBar* bar, const TNavigatorHooks& h) {
  // Codes 0 to 3 are first, prior, next and last, clamped to 0..n-1. With 5 rows and row 4
  // current, next stays at 4. With no current row (-1), both prior and next go to 0.
  auto move = [h](int to) {
    const int n = h.rowCount();
    if (n == 0) return;
    const int r = h.current();
    h.go(to == 0 ? 0 : to == 1 ? qMax(0, r - 1) : to == 2 ? qMin(n - 1, r + 1) : n - 1);
  };
  struct Item { const char* name; QString caption; QString tip; std::function<void()> run; };
  const Item items[] = {
      {"navFirst", QStringLiteral("|<"), QStringLiteral("Первая"), [move] { move(0); }},
      {"navPrior", QStringLiteral("<"), QStringLiteral("Предыдущая"), [move] { move(1); }},
      {"navNext", QStringLiteral(">"), QStringLiteral("Следующая"), [move] { move(2); }},
      {"navLast", QStringLiteral(">|"), QStringLiteral("Последняя"), [move] { move(3); }},
      {"navEdit", QStringLiteral("Изменить"), QString(), h.edit},
      {"navPost", QStringLiteral("Сохранить"), QString(), h.post},
      {"navCancel", QStringLiteral("Отменить"), QString(), h.cancel},
  };
  for (const Item& it : items) {
    QAction* a = bar->addAction(it.caption);
    a->setObjectName(QLatin1String(it.name));
    if (!it.tip.isEmpty()) a->setToolTip(it.tip);
    // An empty hook is allowed and simply skipped; the connection lives as long as the bar.
    QObject::connect(a, &QAction::triggered, bar, [run = it.run] {
      if (run) run();
    });
  }
}

TNavigatorHooks GridNavigatorHooks(TDefGrid* grid) {
  TNavigatorHooks h;
  h.rowCount = [grid] { return grid->model()->rowCount(); };
  h.current = [grid] { return grid->currentRowIndex(); };
  // Keeps the current column, or uses column 0 when there is no current cell.
  h.go = [grid](int r) { grid->setCurrentIndex(grid->model()->index(r, qMax(0, grid->currentIndex().column()))); };
  h.edit = [grid] {
    const int r = grid->currentRowIndex();
    if (r >= 0) grid->model()->edit(r);
  };
  h.post = [grid] {
    // When no row is in edit, post does nothing and reports no failure.
    if (grid->model()->editingRow() < 0) return;
    if (const TResult r = grid->model()->post(); !r) emit grid->failed(r.error());
  };
  h.cancel = [grid] { grid->model()->cancel(); };
  return h;
}
