#pragma once
#include <QWidget>

#include "xqm6/substationui/schemescene.h"

// How a view scales its scene with the window: the whole scheme in sight (a substation), or the
// full width with the height scrolling (the РТП lists).
enum class TSchemeFit { Whole, Width };

// Paints a scene scaled to the widget (between 75 % and 200 % of its size); below that, the
// scroll area around it scrolls. A double click on a substation block names that substation.
class TSchemeView : public QWidget {
  Q_OBJECT
 public:
  explicit TSchemeView(TSchemeFit fit, QWidget* parent = nullptr);

  void setScene(const TSchemeScene& scene);
  const TSchemeScene& scene() const { return m_scene; }
  double scale() const;
  // Widget point to scene point.
  QPoint toScene(const QPoint& p) const;
  QPoint fromScene(const QPoint& p) const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return m_fit == TSchemeFit::Width; }
  int heightForWidth(int w) const override;

 signals:
  void substationActivated(int objectId);

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  double scaleFor(const QSize& s) const;

  TSchemeFit m_fit;
  TSchemeScene m_scene;
};
