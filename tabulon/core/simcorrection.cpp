/*
 * Rewrites the SIM number on object cards from event phones. It first nulls placeholder card
 * values, then reads the "+" phones of sgn and arc newest first per object and judges only each
 * object's first row. A differing card is replaced outright when it is empty; otherwise the ask
 * callback decides, and its YesToAll answer stops any further questions. A false return from the
 * progress callback aborts with kAborted as the error text.
 */
#include "tabulon/core/simcorrection.h"

#include <QRegularExpression>

namespace {
constexpr int kProgressStep = 100;
const QString kAborted = QStringLiteral("Прервано пользователем");
}  // namespace

bool IsSimPhone(const QString& phone) {
  static const QRegularExpression re(QStringLiteral("^\\+[0-9]+$"));
  return re.match(phone).hasMatch();
}

QString SimQuestionText(int objectId, const QString& cardPhone, const QString& foundPhone) {
  return QStringLiteral("Заменить номер в карточке на найденный номер?\r\n\r\nОбъект: %1\r\nНомер в карточке: %2\r\n"
                        "Найденный номер: %3\r\n")
      .arg(objectId)
      .arg(cardPhone, foundPhone);
}

QString SimCorrectionMessage(const TSimOutcome& o) {
  const QString title = QString::fromUtf8(kSimCorrectionTitle);
  // Cards that were only skipped still give the success text, with a count of 0.
  if (o.replaced == 0 && o.skipped == 0) return title + QStringLiteral(" не требуется.");
  return title + QStringLiteral(" успешно завершена.\r\n\r\n") +
         QStringLiteral("Всего скорректировано номеров: %1.").arg(o.replaced);
}

TResult CorrectSimNumbers(TDBConnection& conn, const TSimCallbacks& cb, TSimOutcome* out) {
  *out = TSimOutcome();
  const QString source = QString::fromUtf8(kSimCorrectionTitle);
  // A missing progress callback counts as "go on".
  auto progress = [&](const QString& text, int pos, int max) { return !cb.progress || cb.progress(text, pos, max); };
  if (!progress(QStringLiteral("Подготовка данных..."), 0, 0)) return TResult::Fail(source, kAborted);
  // Placeholders become null, so below they read as an empty card and are replaced without a
  // question.
  if (!conn.exec(QStringLiteral("UPDATE obj SET S17=null WHERE ( (S17='нет номера') OR (S17 IS NULL) OR (S17='') OR "
                                "(S17='?') ) AND (ID != -1) AND (ID != 9999)")))
    return TResult::Fail(source, conn.lastError());
  TIterator it;
  if (!conn.open(QStringLiteral("SELECT a.ID, b.PHONE AS arc_phone, a.S17 AS card_phone FROM obj AS a INNER JOIN "
                                "(SELECT ID_OBJ, PHONE, SDATE FROM sgn UNION SELECT ID_OBJ, PHONE, SDATE FROM arc) as b "
                                "ON b.ID_OBJ = a.ID WHERE b.PHONE LIKE '+%' AND (a.ID != -1) AND (a.ID != 9999) "
                                "ORDER BY a.ID, b.SDATE DESC"),
                 {}, &it))
    return TResult::Fail(source, conn.lastError());
  // The count is of joined rows, not of objects, so the bar measures rows read.
  const int total = it.Getcount();
  const QString text = QString::fromUtf8(kSimCorrectionTitle);
  if (!progress(text, 0, total)) return TResult::Fail(source, kAborted);
  bool yesToAll = false;
  int lastId = 0;
  bool first = true;
  int row = 0;
  while (it.next()) {
    // The bar moves every 100 rows, and this is the only place inside the loop where an abort is
    // noticed.
    if (++row % kProgressStep == 0 && !progress(text, row, total)) return TResult::Fail(source, kAborted);
    const int id = it.getInt(QStringLiteral("ID"));
    if (!first && id == lastId) continue;  // only the most recent phone of each object counts
    first = false;
    lastId = id;
    const QString phone = it.getString(QStringLiteral("arc_phone"));
    // lastId is already set, so when the newest phone is not "+digits", the object's older rows
    // are not tried.
    if (!IsSimPhone(phone)) continue;
    const QString card = it.isNull(QStringLiteral("card_phone")) ? QString() : it.getString(QStringLiteral("card_phone"));
    if (card == phone) continue;
    bool replace = card.isEmpty() || yesToAll;
    if (!replace) {
      // With no ask callback a filled card is kept and counted as skipped.
      const TSimAnswer a = cb.ask ? cb.ask(id, card, phone) : TSimAnswer::No;
      if (a == TSimAnswer::YesToAll) yesToAll = true;
      replace = a != TSimAnswer::No;
      if (!replace) ++out->skipped;
    }
    if (!replace) continue;
    if (!conn.exec(QStringLiteral("UPDATE obj SET S17=:phone WHERE ID=:id_obj;"),
                   {{QStringLiteral("phone"), phone}, {QStringLiteral("id_obj"), id}}))
      return TResult::Fail(source, conn.lastError());
    ++out->replaced;
  }
  progress(text, total, total);
  return {};
}
