/*
 * Holds one scene and paints it through PaintScheme under a uniform scale taken from the widget's
 * current size and clamped to 0.75–2.0. The layout hints follow the fit mode. In Whole mode the
 * minimum size is the scene at 75 %, so the surrounding scroll area scrolls below that. In Width
 * mode only the width is bounded and the height comes from heightForWidth. Mouse points are mapped
 * back through the same scale, so hit tests use scene coordinates.
 */
#include "xqm6/substationui/schemeview.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "xqm6/substationui/schemepainter.h"

namespace {
constexpr double kMinScale = 0.75;
constexpr double kMaxScale = 2.0;
}  // namespace

TSchemeView::TSchemeView(TSchemeFit fit, QWidget* parent) : QWidget(parent), m_fit(fit) {
  QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Expanding);
  sp.setHeightForWidth(fit == TSchemeFit::Width);
  setSizePolicy(sp);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
}

void TSchemeView::setScene(const TSchemeScene& scene) {
  // Geometry is updated only when the scene size changes, so refreshing a scene of the same size
  // does not re-layout the scroll area.
  const bool resized = scene.size != m_scene.size;
  m_scene = scene;
  if (resized) updateGeometry();
  update();
}

double TSchemeView::scaleFor(const QSize& s) const {
  if (m_scene.size.isEmpty()) return 1.0;
  const double sx = double(s.width()) / m_scene.size.width();
  const double sy = double(s.height()) / m_scene.size.height();
  // Example: a 600x300 scene in a 900x300 widget gives sx 1.5 and sy 1.0. Whole takes 1.0 and
  // Width takes 1.5.
  const double fit = m_fit == TSchemeFit::Whole ? std::min(sx, sy) : sx;
  return std::clamp(fit, kMinScale, kMaxScale);
}

double TSchemeView::scale() const { return scaleFor(size()); }

QPoint TSchemeView::toScene(const QPoint& p) const {
  const double s = scale();
  // Truncates, while fromScene rounds. At scale 1.5, widget x 100 maps to scene x 66, and scene x
  // 66 maps back to 100.
  return QPoint(int(p.x() / s), int(p.y() / s));
}

QPoint TSchemeView::fromScene(const QPoint& p) const {
  const double s = scale();
  return QPoint(int(p.x() * s + 0.5), int(p.y() * s + 0.5));
}

QSize TSchemeView::sizeHint() const { return m_scene.size.isEmpty() ? QSize(200, 100) : m_scene.size; }

QSize TSchemeView::minimumSizeHint() const {
  if (m_scene.size.isEmpty()) return QSize(0, 0);
  const QSize least(int(m_scene.size.width() * kMinScale), int(m_scene.size.height() * kMinScale));
  return m_fit == TSchemeFit::Whole ? least : QSize(least.width(), 0);
}

int TSchemeView::heightForWidth(int w) const {
  if (m_scene.size.isEmpty()) return 0;
  // Only the width matters here, since Width mode ignores sy. At w 900, a 600x300 scene asks for a
  // height of 450.
  return int(m_scene.size.height() * scaleFor(QSize(w, 1)) + 0.5);
}

void TSchemeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.scale(scale(), scale());
  PaintScheme(p, m_scene);
}

void TSchemeView::mouseDoubleClickEvent(QMouseEvent* e) {
  const int id = m_scene.substationAt(toScene(e->position().toPoint()));
  if (id != 0) emit substationActivated(id);
  // The event is still passed to the base class after the hit test, whether or not a substation
  // was found.
  QWidget::mouseDoubleClickEvent(e);
}
