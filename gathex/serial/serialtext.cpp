#include "gathex/serial/serialtext.h"

#include "shared/text/cp1251.h"

QString VisibleText(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    switch (b) {
      case 0x06: out += QStringLiteral("<$06>"); break;
      case 0x14: out += QStringLiteral("<$14>"); break;
      case 0x0D: out += QStringLiteral("\\r"); break;
      case 0x0A: out += QStringLiteral("\\n"); break;
      case 0x20: out += QLatin1Char(' '); break;
      default:
        if (b > 0x21)
          out += cp1251::decode(QByteArray(1, ch));
        else
          out += QStringLiteral("<$??>");
    }
  }
  return out;
}

QString VisibleText(const QString& text) { return VisibleText(cp1251::encode(text)); }

QString StripCrLf(const QString& text) {
  QString out = text;
  out.remove(QLatin1Char('\r'));
  out.remove(QLatin1Char('\n'));
  return out;
}

QString OneLine(const QString& text) {
  QString out = text;
  out.replace(QLatin1Char('\r'), QLatin1Char(' '));
  out.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return out;
}

QString ReplyLogForm(const QByteArray& reply) {
  QString text = cp1251::decode(reply).trimmed();
  text.replace(QLatin1Char('\r'), QStringLiteral("/r"));
  text.replace(QLatin1Char('\n'), QStringLiteral("/n"));
  return text;
}
