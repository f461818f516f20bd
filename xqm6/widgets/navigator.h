#pragma once
#include <functional>

class QToolBar;
class TDefGrid;

// The navigator of the table, tree and property windows: first, prior, next, last, edit, post,
// cancel (actions named navFirst ... navCancel).
struct TNavigatorHooks {
  std::function<int()> rowCount;
  std::function<int()> current;      // -1: none
  std::function<void(int)> go;       // make that row current
  std::function<void()> edit;
  std::function<void()> post;
  std::function<void()> cancel;
};
void AddNavigator(QToolBar* bar, const TNavigatorHooks& hooks);

// The hooks for a grid; post reports its failure through the grid's failed().
TNavigatorHooks GridNavigatorHooks(TDefGrid* grid);
