/*
 * Shows application errors in one of two ways. ReportError first routes to an installed sink.
 * Otherwise it looks the text up in lib/exceptions.txt and shows a friendly warning, or falls back
 * to the Tform_error window. Tform_error saves one desktop screenshot as JPG into exceptions/ on
 * its first close, through done, or when the user quits the program. NotifyGuard wraps a delivery
 * function so that exceptions become reports and a false result instead of escaping.
 */
#include "xqm6/app/errorreport.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <exception>

#include "xqm6/app/session.h"
#include "xqm6/core/errortexts.h"

Tform_error::Tform_error(const QString& text, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("form_error"));
  setWindowTitle(QStringLiteral("Ошибка"));
  setWindowFlag(Qt::WindowStaysOnTopHint);
  auto* pic = new QLabel(this);
  pic->setPixmap(QPixmap(Session().path(QStringLiteral("bmp0/error.bmp"))));
  auto* label = new QLabel(text, this);
  label->setObjectName(QStringLiteral("lText"));
  label->setWordWrap(true);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* ok = new QPushButton(QStringLiteral("Ok"), this);
  ok->setObjectName(QStringLiteral("bOk"));
  auto* quit = new QPushButton(QStringLiteral("Выход из программы"), this);
  quit->setObjectName(QStringLiteral("bExit"));
  auto* top = new QHBoxLayout;
  top->addWidget(pic, 0, Qt::AlignTop);
  top->addWidget(label, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(quit);
  auto* v = new QVBoxLayout(this);
  v->addLayout(top);
  v->addLayout(buttons);
  resize(480, 200);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  // The screenshot is taken before exiting. ::exit ends the process at once, without returning to
  // the event loop.
  connect(quit, &QPushButton::clicked, this, [this] {
    saveScreenshot();
    QApplication::exit(1);
    ::exit(1);
  });
}

void Tform_error::saveScreenshot() {
  // m_saved limits each dialog to one screenshot. repaint makes the dialog appear in the grab.
  if (m_saved) return;
  m_saved = true;
  repaint();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // grabWindow(0) captures the whole primary screen. If the grab or the save fails, m_shot stays
  // empty.
  const QPixmap shot = screen->grabWindow(0);
  const QString dir = Session().path(QStringLiteral("exceptions"));
  QDir().mkpath(dir);
  const QString file = dir + QLatin1Char('/') + ScreenshotFileName(QString(), QDateTime::currentDateTime());
  if (!shot.isNull() && shot.save(file, "JPG")) m_shot = file;
}

void Tform_error::done(int r) {
  // Every way of closing the dialog passes through done, so each close attempts the screenshot.
  saveScreenshot();
  QDialog::done(r);
}

namespace {
std::function<void(const QString&)>& errorSink() {
  static std::function<void(const QString&)> sink;
  return sink;
}
}  // namespace

void SetErrorSink(std::function<void(const QString&)> sink) { errorSink() = std::move(sink); }

void ReportError(const QString& error, QWidget* parent) {
  // An installed sink takes every error and bypasses both the windows and the re-entry guard.
  if (errorSink()) {
    errorSink()(error);
    return;
  }
  static bool inside = false;
  // A static flag, so it applies across all callers while a report window is open.
  if (inside) return;  // an error while reporting one is not reported again
  inside = true;
  TErrorTexts texts;
  // Without the table every error goes to the error window as it is.
  texts.load(Session().path(QStringLiteral("lib/exceptions.txt")));
  const QString friendly = texts.match(error);
  if (!friendly.isEmpty()) {
    QMessageBox::warning(parent, QApplication::applicationDisplayName(), friendly);
  } else {
    Tform_error w(ErrorWindowText(error), parent);
    w.exec();
  }
  inside = false;
}

// Returns deliver's result, or false after reporting any exception it threw.
bool NotifyGuard(const std::function<bool()>& deliver) {
  try {
    return deliver();
  } catch (const std::exception& e) {
    ReportError(QString::fromUtf8(e.what()));
  } catch (...) {
    ReportError(QStringLiteral("Неизвестная ошибка"));
  }
  return false;
}
