/*
 * Builds and shows a modal About dialog: a picture from the session's path, the application
 * version, a clickable link and a contact label, closed with its OK button.
 */
#include "xqm6/app/aboutbox.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QVBoxLayout>

#include "xqm6/app/session.h"

// The application object supplies this text, and it is empty when no version was set.
QString ConsoleVersion() { return QApplication::applicationVersion(); }

void ShowAbout(QWidget* parent) {
  QDialog box(parent);
  box.setObjectName(QStringLiteral("FormAbout"));
  box.setWindowTitle(QStringLiteral("О программе"));
  auto* v = new QVBoxLayout(&box);
  auto* pic = new QLabel(&box);
  pic->setPixmap(QPixmap(Session().path(QStringLiteral("bmp0/password.png"))));
  v->addWidget(pic, 0, Qt::AlignHCenter);
  v->addWidget(new QLabel(QStringLiteral("xqm6 - мониторинговая станция, версия ") + ConsoleVersion(), &box));
  auto* link = new QLabel(QStringLiteral("<a href=\"https://zund-xqm.example\">zund-xqm.example</a>"), &box);
  link->setOpenExternalLinks(true);
  v->addWidget(link);
  v->addWidget(new QLabel(QStringLiteral("ЗУНД-XQM\nтел. +7 (000) 000-00-00"), &box));
  auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, &box);
  QObject::connect(ok, &QDialogButtonBox::accepted, &box, &QDialog::accept);
  v->addWidget(ok);
  // exec() blocks until OK accepts or the window is closed; the child widgets are destroyed along
  // with the stack-held box.
  box.exec();
}
