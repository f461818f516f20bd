/*
 * Splits a lowered address search text into its fraction, building, house and flat parts, then
 * builds a LIKE statement over the object's joined address columns. ParseAddressSearch calls
 * takePart in a fixed order (fraction, building, house, flat), and each call cuts its marker and
 * value out of one working text, so whatever survives all four becomes the rest.
 * AddressSearchQuery binds the rest's words as one ordered wildcard pattern and adds one condition
 * per part found. When the user has an object filter, it splices that filter into the statement's
 * where clause.
 */
#include "xqm6/search/addresssearch.h"

#include <QStringList>

#include "xqm6/core/xqmuser.h"

namespace {

// Takes the part after the first marker of the list found in *text out of it (with the marker).
QString takePart(QString* text, const QStringList& markers) {
  // Markers are tried in list order, and the first one present wins even when a later marker
  // occurs earlier in the text.
  for (const QString& marker : markers) {
    const qsizetype at = text->indexOf(marker);
    if (at < 0) continue;
    const qsizetype end = at + marker.size();
    // The value is the first blank-separated word after the marker. For example, with "ленина д.
    // 12 кв 7" and " д.", at = 6 and end = 9, and " 12 кв 7" trims and truncates to "12".
    QString part = text->mid(end).trimmed();
    if (const qsizetype blank = part.indexOf(QLatin1Char(' ')); blank >= 0) part.truncate(blank);
    if (!part.isEmpty()) {
      const qsizetype p = text->indexOf(part, end);
      // The value goes first: it lies after the marker, so removing it leaves the marker's
      // position `at` unchanged for the search below.
      if (p >= 0) text->remove(p, part.size());
    }
    const QString bare = marker.trimmed();
    const qsizetype m = text->indexOf(bare, at);
    // Only the trimmed marker is removed, so its leading blank stays and the surrounding words
    // remain separated. A marker with no value after it is still removed, and an empty part is
    // returned.
    if (m >= 0) text->remove(m, bare.size());
    return part;
  }
  return {};
}

// Returns the statement up to and including the first case-insensitive occurrence of `word`, or an
// empty string when the word is absent.
QString afterFirst(const QString& sql, const QString& word) {
  const qsizetype at = sql.indexOf(word, 0, Qt::CaseInsensitive);
  return at < 0 ? QString() : sql.left(at + word.size());
}

}  // namespace

TAddressParts ParseAddressSearch(const QString& loweredText) {
  QString text = loweredText.trimmed();
  TAddressParts p;
  p.fraction = takePart(&text, {QStringLiteral("/"), QStringLiteral("\\")});
  p.building = takePart(&text, {QStringLiteral(" к."), QStringLiteral(" кор."), QStringLiteral(" корп."),
                                QStringLiteral(" корпус"), QStringLiteral(" к "), QStringLiteral(" кор "),
                                QStringLiteral(" корп ")});
  p.house = takePart(&text, {QStringLiteral(" д."), QStringLiteral(" дом"), QStringLiteral(" д ")});
  p.flat = takePart(&text, {QStringLiteral(" кв."), QStringLiteral(" кв "), QStringLiteral(" квартира "),
                            QStringLiteral(" оф."), QStringLiteral(" офис ")});
  p.rest = text.trimmed();
  return p;
}

TSearchQuery AddressSearchQuery(const QString& loweredText, const TXqmUser& user) {
  const TAddressParts p = ParseAddressSearch(loweredText);
  // The words left must come in order with anything between them; an empty rest matches only an
  // empty address (so a text of a fraction alone finds nothing).
  QStringList words;
  for (const QString& w : p.rest.split(QLatin1Char(' '), Qt::SkipEmptyParts)) words << EscapeLike(w);
  TSearchQuery q;
  // For example, a rest of "ул ленина" binds "%ул%ленина%". Each word is escaped, so a typed '%'
  // or '_' matches only itself.
  q.params.insert(QStringLiteral("rest"), words.isEmpty() ? QString() : QLatin1Char('%') + words.join(QLatin1Char('%')) + QLatin1Char('%'));
  q.sql = QStringLiteral("SELECT ID, concat_ws(' ',S3, S4, S13, S5, S6) from obj where (id <> -1) and (id <> 9999) and "
                         "LOWER( concat_ws( ' ', S3, S4, S13, S5, S6 ) ) like :rest");
  // The part strings are held by reference into `p`, which outlives the loop. The house, building,
  // fraction and flat conditions are appended in this order.
  const struct {
    const QString& value;
    const char* column;
    const char* name;
  } parts[] = {{p.house, "S4", "house"}, {p.building, "S5", "building"}, {p.fraction, "S13", "fraction"},
               {p.flat, "S6", "flat"}};
  for (const auto& part : parts) {
    if (part.value.isEmpty()) continue;
    q.sql += QStringLiteral(" and ( LOWER(%1) like :%2) ").arg(QLatin1String(part.column), QLatin1String(part.name));
    q.params.insert(QLatin1String(part.name), ContainsPattern(part.value));
  }
  // The user's own objects: the companion text after the first "from", the filter after the last
  // "where".
  const QString filter = user.objectFilter();
  if (!filter.isEmpty()) {
    const QString head = afterFirst(q.sql, QStringLiteral("from"));
    q.sql = head + QLatin1Char(' ') + q.sql.mid(head.size());
    const qsizetype where = q.sql.lastIndexOf(QStringLiteral("where"), -1, Qt::CaseInsensitive);
    // The statement has a single "where", and the filter goes straight after it, ANDed ahead of
    // the service-row conditions: "where <filter> and (id <> -1) ...".
    if (where >= 0) q.sql.insert(where + 5, QLatin1Char(' ') + filter + QStringLiteral(" and "));
  }
  return q;
}
