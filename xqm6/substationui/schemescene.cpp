/*
 * Turns the РТП lists and a substation's scheme into flat lists of TSchemeItem in scene pixels,
 * which views, printers and PDF writers paint in list order. Each layout pushes connectors
 * straight into the item list and collects blocks in a separate vector that is appended last, so
 * blocks cover the ends of their wires. LayoutDtsMap stacks one LayoutDts result per РТП and
 * records page breaks between them. LayoutTpScheme places fixed columns for transformers, outputs
 * and consumers. Fills are either fixed colours converted by RgbOfWindowsColor or palette entries
 * looked up by index, and items keep that index in colorIndex.
 */
#include "xqm6/substationui/schemescene.h"

#include <algorithm>

#include "xqm6/map/mapstate.h"

namespace {

constexpr int kGap = 15;      // between a block and the next level
constexpr int kSpacing = 4;   // between lines and between substations of a line
constexpr int kTail = 100;    // a line's connector runs this far past its last substation
constexpr int kViewLeft = 5;
constexpr int kViewTop = 10;
constexpr int kViewGap = 15;
// Side length of the lock and lightning pictures, which are drawn inside the top corners of a
// substation block.
constexpr int kPicture = 16;
constexpr int kDtsColor = 0xCEFCFF;
constexpr int kLineColor = 0xF0FEFF;

// Used for blocks, pictures and texts alike. colorIndex stays -1 and objectId stays 0 for items
// with a fixed colour or no object.
TSchemeItem block(TSchemeKind kind, const QRect& r, const QString& caption, const QString& label, QRgb fill,
                  int colorIndex = -1, int objectId = 0) {
  TSchemeItem i;
  i.kind = kind;
  i.rect = r;
  i.caption = caption;
  i.label = label;
  i.fill = fill;
  i.colorIndex = colorIndex;
  i.objectId = objectId;
  return i;
}

TSchemeItem connector(TSchemeKind kind, const QLine& l) {
  TSchemeItem i;
  i.kind = kind;
  i.line = l;
  // The rect is the bounding box of the line, grown by one pixel on the right and bottom. For
  // example, a line from (10,20) to (50,20) gets QRect(10,20,42,2), so even a straight line has an
  // area.
  i.rect = QRect(l.p1(), l.p2()).normalized().adjusted(0, 0, 1, 1);
  return i;
}

// The index goes straight to colors[], so callers must pass an index that lies inside the palette.
QRgb mapColor(const TMapColors& colors, int index) { return RgbOfWindowsColor(colors[index]); }

}  // namespace

// The low byte becomes red, the next byte green and the third byte blue; the top byte is dropped.
// For example, 0x0000FF gives pure red and 0xFF0000 gives pure blue.
QRgb RgbOfWindowsColor(int value) { return qRgb(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

// Walks from the back because later items paint on top, so the block the operator sees wins. Lock
// and lightning pictures lie inside their substation's rect, so a click on them still finds the
// substation.
int TSchemeScene::substationAt(const QPoint& p) const {
  for (auto it = items.crbegin(); it != items.crend(); ++it)
    if (it->kind == TSchemeKind::Substation && it->rect.contains(p)) return it->objectId;
  return 0;
}

QVector<TSchemeItem> TSchemeScene::itemsOf(TSchemeKind kind) const {
  QVector<TSchemeItem> out;
  for (const TSchemeItem& i : items)
    if (i.kind == kind) out.push_back(i);
  return out;
}

// Columns run from origin.x: the РТП block, a gap, the line blocks, a gap, then the substations
// kSpacing apart. joinX lies halfway across the first gap; the vertical bus drops there and each
// line's wire starts there.
void LayoutDts(const TDts& dts, const QPoint& origin, const TMapColors& colors, QVector<TSchemeItem>* items,
               QRect* bounds) {
  const int lineLeft = origin.x() + kBlockWidth + kGap;
  const int firstSubLeft = lineLeft + kBlockWidth + kGap;
  const int joinX = origin.x() + kBlockWidth + kGap / 2;
  QRect all(origin, QSize(kBlockWidth, kBlockHeight));
  // Connectors first: the blocks lie on top of them.
  QVector<TSchemeItem> blocks;
  for (int n = 0; n < dts.lines.size(); ++n) {
    const TDtsLine& line = dts.lines[n];
    const int top = origin.y() + n * (kBlockHeight + kSpacing);
    const int mid = top + kBlockHeight / 2;
    const int count = line.substations.size();
    // With 3 substations the last right edge is firstSubLeft + 3*121 + 2*4 = firstSubLeft + 371. A
    // line without substations runs its wire kTail past its own block.
    const int lastRight = count > 0 ? firstSubLeft + count * kBlockWidth + (count - 1) * kSpacing
                                    : lineLeft + kBlockWidth;
    const QLine wire(joinX, mid, lastRight + kTail, mid);
    items->push_back(connector(TSchemeKind::Connector, wire));
    // The bounds grow by a full-height strip per line, reaching from origin to the wire's end, so
    // the tail counts toward the view's width.
    all = all.united(QRect(origin.x(), top, wire.x2() - origin.x(), kBlockHeight));
    blocks.push_back(block(TSchemeKind::Line, QRect(lineLeft, top, kBlockWidth, kBlockHeight), QStringLiteral("Ветка"),
                           line.name, RgbOfWindowsColor(kLineColor)));
    for (int s = 0; s < count; ++s) {
      const TDtsSubstation& sub = line.substations[s];
      const QRect r(firstSubLeft + s * (kBlockWidth + kSpacing), top, kBlockWidth, kBlockHeight);
      const int color = sub.colorIndex();
      blocks.push_back(block(TSchemeKind::Substation, r, QStringLiteral("ТП"), sub.name, mapColor(colors, color), color,
                             sub.id));
      // Pictures are pushed after their substation block so they paint over it. The lock goes at
      // the top right and the lightning at the top left.
      if (sub.armed())
        blocks.push_back(block(TSchemeKind::Lock, QRect(r.right() - kPicture - 1, r.top() + 2, kPicture, kPicture),
                               QString(), QString(), 0, -1, sub.id));
      if (sub.mainsFailure)
        blocks.push_back(block(TSchemeKind::Lightning, QRect(r.left() + 2, r.top() + 2, kPicture, kPicture), QString(),
                               QString(), 0, -1, sub.id));
    }
  }
  // The vertical bus joins the mid-lines of the first and last lines. With a single line, its
  // horizontal wire alone reaches the РТП.
  if (dts.lines.size() > 1) {
    const int firstMid = origin.y() + kBlockHeight / 2;
    const int lastMid = origin.y() + (dts.lines.size() - 1) * (kBlockHeight + kSpacing) + kBlockHeight / 2;
    items->push_back(connector(TSchemeKind::Connector, QLine(joinX, firstMid, joinX, lastMid)));
  }
  // The РТП block goes after all connectors but before the line and substation blocks.
  items->push_back(block(TSchemeKind::Dts, QRect(origin, QSize(kBlockWidth, kBlockHeight)), QStringLiteral("РТП"),
                         dts.name, RgbOfWindowsColor(kDtsColor)));
  items->append(blocks);
  *bounds = all;
}

TSchemeScene LayoutDtsMap(const QVector<TDts>& map, const TMapColors& colors) {
  TSchemeScene scene;
  int top = kViewTop;
  int right = 0;
  for (const TDts& d : map) {
    QRect bounds;
    // Each view starts kViewGap below the bounds of the previous one. A page break falls in the
    // middle of that gap and is never placed before the first view.
    if (top > kViewTop) scene.pageBreaks.push_back(top - kViewGap / 2);
    LayoutDts(d, QPoint(kViewLeft, top), colors, &scene.items, &bounds);
    right = std::max(right, bounds.right() + 1);
    top = bounds.bottom() + 1 + kViewGap;
  }
  // Example: one РТП with a single line has bounds bottom 50, which leaves top at 66, so the
  // height is 66 - 15 + 10 = 61, with a 10-pixel margin below as above. An empty map gives a 5 x 5
  // scene.
  scene.size = QSize(right + kViewLeft, top - kViewGap + kViewTop);
  return scene;
}

// Two identical groups, one per transformer, each with three output boxes kStep (46) apart. Each
// group starts 3*46+20 = 158 pixels below the previous one. scheme.outputs is read at indices 0 to
// 5.
TSchemeScene LayoutTpScheme(const TTpScheme& scheme, const TMapColors& colors) {
  constexpr int kTrLeft = 10, kTrWidth = 80, kBusX = 110, kOutLeft = 130, kCollectX = 300, kFeederX = kConsumerLeft - 20;
  constexpr int kStep = kBlockHeight + 5;
  TSchemeScene scene;
  QVector<TSchemeItem> blocks;
  int bottom = 0;
  for (int t = 0; t < 2; ++t) {
    const int top = kConsumerTop + t * (3 * kStep + 20);
    const int firstMid = top + kBlockHeight / 2;
    const int lastMid = top + 2 * kStep + kBlockHeight / 2;
    // The transformer rect spans top+36 to top+96, so its centre (top+66) lies on the mid-line of
    // the middle output and the transformer's wire meets the bus level with it.
    const QRect tr(kTrLeft, top + kStep - 10, kTrWidth, kBlockHeight + 20);
    scene.items.push_back(connector(TSchemeKind::Connector, QLine(tr.right() + 1, tr.center().y(), kBusX, tr.center().y())));
    scene.items.push_back(connector(TSchemeKind::Connector, QLine(kBusX, firstMid, kBusX, lastMid)));
    blocks.push_back(block(TSchemeKind::Transformer, tr, t == 0 ? QStringLiteral("ТР1") : QStringLiteral("ТР2"),
                           QString(), 0));
    for (int o = 0; o < 3; ++o) {
      const int box = t * 3 + o;
      const QRect r(kOutLeft, top + o * kStep, kBlockWidth, kBlockHeight);
      const int mid = r.center().y();
      scene.items.push_back(connector(TSchemeKind::Connector, QLine(kBusX, mid, kOutLeft, mid)));
      scene.items.push_back(connector(TSchemeKind::Connector, QLine(r.right() + 1, mid, kCollectX, mid)));
      const TTpPoint& p = scheme.outputs[box];
      const int color = OutputColorIndex(p);
      blocks.push_back(block(TSchemeKind::Output, r, OutputCaption(box), p.text, mapColor(colors, color), color));
      bottom = std::max(bottom, r.bottom() + 1);
    }
  }
  // The collecting bus runs from the mid-line of the first output in the first group (y 50) to the
  // mid-line of the last output in the second group (y 300).
  const int collectTop = kConsumerTop + kBlockHeight / 2;
  const int collectBottom = kConsumerTop + (3 * kStep + 20) + 2 * kStep + kBlockHeight / 2;
  scene.items.push_back(connector(TSchemeKind::Connector, QLine(kCollectX, collectTop, kCollectX, collectBottom)));
  // Without consumers, a text block takes the place of the first consumer and no feeder is drawn.
  if (scheme.consumers.isEmpty()) {
    blocks.push_back(block(TSchemeKind::Text, QRect(kConsumerLeft, kConsumerTop, kConsumerWidth, kBlockHeight),
                           QString(), kNoConsumers, 0));
  } else {
    const int lastMid = kConsumerTop + (scheme.consumers.size() - 1) * kStep + kBlockHeight / 2;
    scene.items.push_back(connector(TSchemeKind::Connector, QLine(kCollectX, collectTop, kFeederX, collectTop)));
    scene.items.push_back(connector(TSchemeKind::Feeder, QLine(kFeederX, collectTop, kFeederX, lastMid)));
    for (int n = 0; n < scheme.consumers.size(); ++n) {
      const TTpPoint& p = scheme.consumers[n];
      const QRect r(kConsumerLeft, kConsumerTop + n * kStep, kConsumerWidth, kBlockHeight);
      const int color = ConsumerColorIndex(p);
      // Breaks fall 3 pixels above each consumer after the first, inside the 5-pixel gap between
      // blocks.
      if (n > 0) scene.pageBreaks.push_back(r.top() - 3);
      blocks.push_back(block(TSchemeKind::Consumer, r, ConsumerCaption(p), QStringLiteral("№ ") + QString::number(n + 1),
                             mapColor(colors, color), color));
      bottom = std::max(bottom, r.bottom() + 1);
    }
  }
  scene.items.append(blocks);
  // The width is fixed by the consumer column plus a 10-pixel margin. The height follows the
  // lowest output or consumer.
  scene.size = QSize(kConsumerLeft + kConsumerWidth + 10, bottom + 10);
  return scene;
}
