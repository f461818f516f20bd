#include "shared/report/reportformat.h"

#include <QDateTime>
#include <QRegularExpression>
#include <cmath>

namespace {

QDateTime asDateTime(const QVariant& v) {
  if (v.metaType().id() == QMetaType::QDateTime) return v.toDateTime();
  if (v.metaType().id() == QMetaType::QDate) return v.toDate().startOfDay();
  const QString t = v.toString().trimmed();
  if (t.size() < 10) return {};
  for (const char* f : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm:ss.zzz", "yyyy-MM-dd"}) {
    const QDateTime d = QDateTime::fromString(t, QLatin1String(f));
    if (d.isValid()) return d;
  }
  const QDateTime iso = QDateTime::fromString(t, Qt::ISODateWithMs);
  return iso;
}

QString plainNumber(double d) {
  if (std::isfinite(d) && std::fabs(d) < 1e15 && d == std::floor(d)) return QString::number(qint64(d));
  return QString::number(d, 'g', 12);
}

QString numberWithFormat(double d, const QString& format) {
  const int dot = format.indexOf(u'.');
  const int decimals = dot < 0 ? 0 : int(format.size() - dot - 1);
  QString s = QString::number(std::fabs(d), 'f', decimals);
  if (format.contains(u',')) {
    const int point = s.indexOf(u'.');
    int intEnd = point < 0 ? int(s.size()) : point;
    for (int i = intEnd - 3; i > 0; i -= 3) s.insert(i, u' ');
  }
  if (decimals > 0) s.replace(u'.', u',');
  return d < 0 && s.contains(QRegularExpression(QStringLiteral("[1-9]"))) ? QStringLiteral("-") + s : s;
}

}  // namespace

bool ReportNumber(const QVariant& value, double* out) {
  if (!value.isValid() || value.isNull()) return false;
  switch (value.metaType().id()) {
    case QMetaType::Int: case QMetaType::LongLong: case QMetaType::Double: case QMetaType::UInt:
    case QMetaType::ULongLong: case QMetaType::Float: case QMetaType::Bool:
      *out = value.toDouble();
      return true;
    default: break;
  }
  bool ok = false;
  *out = value.toString().trimmed().toDouble(&ok);
  return ok;
}

QString FormatReportValue(const QVariant& value, const QString& format) {
  if (!value.isValid() || value.isNull()) return QString();
  if (!format.isEmpty()) {
    if (format.contains(QRegularExpression(QStringLiteral("[0#]"))) && !format.contains(QRegularExpression(QStringLiteral("[dMyHhmsz]")))) {
      double d;
      if (ReportNumber(value, &d)) return numberWithFormat(d, format);
      return value.toString();
    }
    const QDateTime dt = asDateTime(value);
    if (dt.isValid()) return dt.toString(format);
    return value.toString();
  }
  switch (value.metaType().id()) {
    case QMetaType::Double: case QMetaType::Float: return plainNumber(value.toDouble());
    case QMetaType::QDateTime: return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    case QMetaType::QDate: return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::Bool: return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default: return value.toString();
  }
}
