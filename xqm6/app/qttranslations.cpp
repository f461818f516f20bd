/*
 * Installs Qt's translations for a locale. It tries qt_<locale>, then qtbase_<locale>, from Qt's
 * translations path. If neither loads, it logs a warning, deletes the translator and returns
 * false.
 */
#include "xqm6/app/qttranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <QtDebug>

bool InstallQtTranslations(QCoreApplication* app, const QString& locale) {
  const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // qt_<locale> pulls in qtbase and the modules installed beside it.
  auto* translator = new QTranslator(app);
  if (!translator->load(QStringLiteral("qt_") + locale, dir) &&
      !translator->load(QStringLiteral("qtbase_") + locale, dir)) {
    qWarning().noquote() << "Qt translations for" << locale << "not found in" << dir
                         << "(package qt6-translations-l10n); Qt's own texts stay in English";
    delete translator;
    return false;
  }
  // The translator is a child of app, so it lives as long as the application.
  return QCoreApplication::installTranslator(translator);
}
