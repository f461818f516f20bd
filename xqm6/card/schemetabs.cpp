/*
 * Scheme tabs for an object's card. The base class redraws when the tab is shown and then on a 5 s
 * timer that runs only while it stays shown. load only stores the object id and a function that
 * reads the card's current field values, so each redraw uses the latest ones. One subclass reads
 * the РТП named by the card's "dts" field and lays out its first entry. The other reads the
 * substation scheme by object id. failed reports a read error once, and the next successful read
 * clears that flag.
 */
#include "xqm6/card/schemetabs.h"

#include <QVBoxLayout>

#include "xqm6/map/mapcolors.h"
#include "xqm6/substation/dtsmap.h"
#include "xqm6/substation/tpscheme.h"
#include "xqm6/substationui/schemepanel.h"

namespace {
// The colours are taken from the context at each draw.
TMapColors colorsOf(const TCardContext* ctx) { return MapColorsFrom(ctx->colors); }
}  // namespace

TCardSchemeTab::TCardSchemeTab(const TCardContext* ctx, QWidget* parent) : QWidget(parent), m_ctx(ctx) {
  m_timer.setInterval(5000);
  connect(&m_timer, &QTimer::timeout, this, [this] { redraw(); });
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  m_scheme = new TSchemePanel(TSchemeFit::Whole, this);
  // Errors raised by the panel itself are shown to the operator as critical messages.
  m_scheme->error = [this](const QString& e) { m_ctx->show(QMessageBox::Critical, e); };
  l->addWidget(m_scheme);
}

void TCardSchemeTab::load(int objectId, std::function<QString(const QString&)> field) {
  m_objectId = objectId;
  m_field = std::move(field);
  // A new object clears the flag so that its first failing read is reported.
  m_told = false;
  // A hidden tab does not redraw here; showEvent draws it when it is shown.
  if (isVisible()) redraw();
}

bool TCardSchemeTab::failed(const TResult& r) {
  // Returns false so that a redraw can end with return failed(r).
  if (!m_told) m_ctx->show(QMessageBox::Critical, r.text());
  m_told = true;
  return false;
}

void TCardSchemeTab::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Drawing before the timer starts means the tab does not stay blank for the first 5 s.
  redraw();
  m_timer.start();
}

void TCardSchemeTab::hideEvent(QHideEvent* e) {
  m_timer.stop();
  QWidget::hideEvent(e);
}

TCardDtsSchemeTab::TCardDtsSchemeTab(const TCardContext* ctx, QWidget* parent) : TCardSchemeTab(ctx, parent) {
  setObjectName(QStringLiteral("tabDTSScheme"));
  m_scheme->setObjectName(QStringLiteral("pDTSScheme"));
  m_scheme->setEmptyNotice(QStringLiteral("РТП не задан"));
  // Before load there is no field reader, so the title is the bare prefix.
  m_scheme->title = [this] { return QStringLiteral("Схема РТП ") + (m_field ? m_field(QStringLiteral("dts")) : QString()); };
  connect(m_scheme->view(), &TSchemeView::substationActivated, this, &TCardDtsSchemeTab::openCard);
}

bool TCardDtsSchemeTab::redraw() {
  // With nothing loaded the tab is simply left undrawn, which is not a failure.
  if (m_objectId == 0 || !m_field) return true;
  QVector<TDts> dts;
  if (const TResult r = LoadDtsScheme(*m_ctx->conn, m_field(QStringLiteral("dts")), &dts); !r) return failed(r);
  m_told = false;
  if (dts.isEmpty()) {
    m_scheme->showEmpty();
    return true;
  }
  TSchemeScene scene;
  QRect bounds;
  // One РТП at left 5, top 10, as on the map.
  LayoutDts(dts.first(), QPoint(5, 10), colorsOf(m_ctx), &scene.items, &bounds);
  // right()+1 turns QRect's inclusive edge into an extent, and +5 and +10 repeat the left and top
  // margins. Bounds (5,10) 90×40 have right 94 and bottom 49, which gives a 100×60 scene.
  scene.size = QSize(bounds.right() + 1 + 5, bounds.bottom() + 1 + 10);
  m_scheme->setScene(scene);
  return true;
}

TCardTpSchemeTab::TCardTpSchemeTab(const TCardContext* ctx, QWidget* parent) : TCardSchemeTab(ctx, parent) {
  setObjectName(QStringLiteral("tabTPScheme"));
  m_scheme->setObjectName(QStringLiteral("pTPScheme"));
  m_scheme->title = [this] { return QStringLiteral("Схема ТП ") + (m_field ? m_field(QStringLiteral("ts")) : QString()); };
}

bool TCardTpSchemeTab::redraw() {
  // This tab needs only the object id, not the card's fields.
  if (m_objectId == 0) return true;
  TTpScheme tp;
  if (const TResult r = LoadTpScheme(*m_ctx->conn, m_objectId, &tp); !r) return failed(r);
  m_told = false;
  m_scheme->setScene(LayoutTpScheme(tp, colorsOf(m_ctx)));
  return true;
}
