#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include "shared/result/result.h"

class TDBConnection;

// The object list's search: kinds 0-6 ("AC", "Название объекта", "Ответственное лицо",
// "Монтажная организация", "Мобильная группа", "Адрес", "Номер телефона"). The typed text is a
// bound value, lower-cased; a user limited to their objects finds only those.
QStringList ObjectSearchKinds();
struct TSearchHit {
  int objectId = 0;
  QString text;
};
TResult SearchObjects(TDBConnection& conn, int kind, const QString& text, int limitedToUser, QList<TSearchHit>* out);
