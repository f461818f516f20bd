#pragma once
#include <QApplication>
#include <QCoreApplication>

#include "gathex/core/mainerrors.h"

// The application objects of both modes: an error that escapes an event handler of the main
// thread is written to the run's exceptions.txt and the program goes on.
template <class Base>
class TGathexApplication : public Base {
 public:
  TGathexApplication(int& argc, char** argv) : Base(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override {
    try {
      return Base::notify(receiver, event);
    } catch (const std::exception& e) {
      WriteMainThreadError(QString::fromLocal8Bit(e.what()));
    } catch (...) {
      WriteMainThreadError(QStringLiteral("unknown error"));
    }
    return false;
  }
};
