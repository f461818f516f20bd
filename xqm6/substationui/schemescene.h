#pragma once
#include <QLine>
#include <QRect>
#include <QRgb>
#include <QSize>
#include <QString>
#include <QVector>

#include "xqm6/map/mapcolors.h"
#include "xqm6/substation/dtsmap.h"
#include "xqm6/substation/tpscheme.h"

// What a scheme draws, element by element, in scene pixels (a block is 121 x 41). Views,
// printers and PDF files paint the same list at their own scale; tests compare it.
enum class TSchemeKind {
  Dts,          // РТП block (rounded)
  Line,         // line (Ветка) block (rounded)
  Substation,   // ТП block; objectId = the substation
  Lock,         // armed picture on a substation block
  Lightning,    // mains failure picture on a substation block
  Connector,    // grey connecting line
  Transformer,  // transformer symbol of a substation scheme
  Output,       // transformer output box
  Feeder,       // the consumers' vertical feeder
  Consumer,     // consumer block with its hatched stub on the left
  Text,         // static text
};

struct TSchemeItem {
  TSchemeKind kind = TSchemeKind::Text;
  QRect rect;              // blocks, pictures, texts
  QLine line;              // connectors and the feeder
  QString caption;         // bold text at the top
  QString label;           // text below the caption
  int colorIndex = -1;     // object-map colour c0..c8, -1 for a fixed colour
  QRgb fill = 0;           // resolved fill colour (0: none)
  int objectId = 0;
  bool operator==(const TSchemeItem&) const = default;
};

struct TSchemeScene {
  QSize size;
  QVector<TSchemeItem> items;   // in painting order
  QVector<int> pageBreaks;      // y positions where a printed page may end (between views)

  // The substation block at a scene point (0 when there is none).
  int substationAt(const QPoint& p) const;
  QVector<TSchemeItem> itemsOf(TSchemeKind kind) const;
};

constexpr int kBlockWidth = 121;
constexpr int kBlockHeight = 41;
constexpr int kConsumerLeft = 469;
constexpr int kConsumerWidth = 334;
constexpr int kConsumerTop = 30;

inline const QString kNoConsumers = QStringLiteral("Потребители не заданы");

// Windows colour value (0x00BBGGRR) as RGB.
QRgb RgbOfWindowsColor(int value);

// One РТП at `origin`: its block, its lines one below the other and their substations; the
// bounding rectangle of what was laid out goes to *bounds.
void LayoutDts(const TDts& dts, const QPoint& origin, const TMapColors& colors, QVector<TSchemeItem>* items,
               QRect* bounds);
// Every РТП, one view under the other (left 5, top 10, 15 pixels apart).
TSchemeScene LayoutDtsMap(const QVector<TDts>& map, const TMapColors& colors);
// The substation's scheme: two transformers with their three outputs each and the consumers.
TSchemeScene LayoutTpScheme(const TTpScheme& scheme, const TMapColors& colors);
