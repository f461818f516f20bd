#pragma once
#include <QString>

class QCoreApplication;

// Qt's own texts (dialog buttons, standard menus) in the operator's language: loads Qt's
// translations for the locale (default "ru") from Qt's translations folder. False, with a log
// line, when they are not installed (Debian package qt6-translations-l10n).
bool InstallQtTranslations(QCoreApplication* app, const QString& locale = QStringLiteral("ru"));
