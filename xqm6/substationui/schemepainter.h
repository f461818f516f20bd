#pragma once
#include <QString>

#include "shared/result/result.h"
#include "xqm6/substationui/schemescene.h"

class QPainter;
class QPagedPaintDevice;

// Paints the scene in scene pixels; the caller's transform gives the scale.
void PaintScheme(QPainter& p, const TSchemeScene& scene);

// Prints the scene on a printer or PDF writer: a heading, then the scene as large as the page
// width allows (not above its size on screen), pages ending between views where it can; a scene
// too wide to stay readable goes on several pages side by side.
TResult PaintSchemePages(QPagedPaintDevice* device, const TSchemeScene& scene, const QString& title);
// The same into a PDF file (A4 landscape).
TResult ExportSchemePdf(const QString& path, const TSchemeScene& scene, const QString& title);
