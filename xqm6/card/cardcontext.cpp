/*
 * Sends operator messages and Yes/No questions through the console's callbacks when they are set,
 * and otherwise through modal boxes over the active window. word() picks a caption by socMode, and
 * color() picks an object-map colour.
 */
#include "xqm6/card/cardcontext.h"

#include <QApplication>

namespace {
const qint64 kDefaultColors[9] = {0xF0CAA6, 0x9595FF, 0xC0DCC0, 0x800080, 0x808080,
                                  0x800000, 0x9DFFFF, 0xC6FFC6, 0xFFB3FF};
}

void TCardContext::show(QMessageBox::Icon icon, const QString& text) const {
  if (message) {
    message(icon, text);
    return;
  }
  QMessageBox box(icon, QApplication::applicationDisplayName(), text, QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

bool TCardContext::confirm(const QString& text) const {
  if (ask) return ask(text);
  return QMessageBox::question(QApplication::activeWindow(), QApplication::applicationDisplayName(), text,
                               QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString TCardContext::word(const QString& objects, const QString& clients, const QString& substations) const {
  return socMode == 1 ? clients : socMode == 2 ? substations : objects;
}

// An n outside 0..8 gives a fixed fallback value. A configured value of -1, or any negative value,
// gives the built-in entry at the same index instead.
qint64 TCardContext::color(int n) const {
  if (n < 0 || n > 8) return 0xFFFFFF;
  return colors[n] >= 0 ? colors[n] : kDefaultColors[n];
}
