/*
 * A tab that draws every РТП through a scheme panel, reloads when shown and on each tick of the
 * shared timer, and stops that timer when hidden.
 */
#include "xqm6/substationui/dtsmappanel.h"

#include <QTimer>
#include <QVBoxLayout>

#include "xqm6/substation/dtsmap.h"

TDtsMapPanel::TDtsMapPanel(TDBConnection* conn, const TMapColors& colors, QTimer* timer, QWidget* parent)
    : QWidget(parent), m_conn(conn), m_colors(colors), m_timer(timer) {
  setObjectName(QStringLiteral("pDTSMap"));
  m_scheme = new TSchemePanel(TSchemeFit::Width, this);
  m_scheme->title = [] { return QStringLiteral("Карта РТП"); };
  // Scheme errors are forwarded to the panel's own error callback and are dropped when none is
  // set.
  m_scheme->error = [this](const QString& e) {
    if (error) error(e);
  };
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(m_scheme);
  connect(m_scheme->view(), &TSchemeView::substationActivated, this, &TDtsMapPanel::openCard);
  if (m_timer) connect(m_timer, &QTimer::timeout, this, &TDtsMapPanel::refresh);
}

void TDtsMapPanel::refresh() {
  // The timer waits while the map is rebuilt, so a slow read never piles up ticks.
  const bool ticking = m_timer && m_timer->isActive();
  if (ticking) m_timer->stop();
  QVector<TDts> map;
  if (const TResult r = LoadDtsMap(*m_conn, &map); !r) {
    if (error) error(r.text());
  } else if (!map.isEmpty()) {
    m_scheme->setScene(LayoutDtsMap(map, m_colors));
  }
  // The timer restarts only if it was running before and the tab is still visible, so a refresh
  // called while hidden never starts it.
  if (ticking && isVisible()) m_timer->start();
}

void TDtsMapPanel::setColors(const TMapColors& colors) {
  m_colors = colors;
  if (isVisible()) refresh();
}

void TDtsMapPanel::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  refresh();
  // The first read happens at once instead of waiting for the first tick.
  if (m_timer) m_timer->start();
}

void TDtsMapPanel::hideEvent(QHideEvent* e) {
  if (m_timer) m_timer->stop();
  QWidget::hideEvent(e);
}
