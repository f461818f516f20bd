#pragma once
#include <QImage>

class TPdfDocument;

// Writes an image as an image XObject (8-bit RGB, deflated; a soft mask when it has
// transparency) and returns its object number. Drawn with "Do" in a unit square.
int WritePdfImage(TPdfDocument& doc, const QImage& image);
