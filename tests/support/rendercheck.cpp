/*
 * Shows a widget, grabs its picture and checks each named child control.
 */
#include "tests/support/rendercheck.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

void CheckRendered(QWidget* w, const char* file, const QStringList& names) {
  w->show();
  // Processing events lets show take effect before the grab.
  QCoreApplication::processEvents();
  const QImage img = w->grab().toImage();
  ASSERT_FALSE(img.isNull());
  if (qEnvironmentVariableIsSet("GX_SHOTS")) img.save(qEnvironmentVariable("GX_SHOTS") + "/" + file);
  for (const QString& n : names) {
    SCOPED_TRACE(n.toStdString());
    QWidget* c = w->findChild<QWidget*>(n);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->isVisible());
    // The child's origin is mapped into window coordinates, so its rectangle can be compared with
    // the window's.
    const QRect r(c->mapTo(w, QPoint(0, 0)), c->size());
    EXPECT_TRUE(w->rect().contains(r)) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    // More than 10 pixels of height rules out a collapsed control.
    EXPECT_GT(r.height(), 10);
  }
}
