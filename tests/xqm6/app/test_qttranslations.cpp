/*
 * Checks that installing Qt's own translations makes the standard dialog buttons show Russian
 * text, after first confirming that an unknown locale is refused.
 */
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include "xqm6/app/qttranslations.h"

namespace {

TEST(QtTranslations, QtsOwnButtonsSpeakRussian) {
  // The locale "xx" has no translation, so this call must report false; the default call below
  // must succeed.
  EXPECT_FALSE(InstallQtTranslations(qApp, QStringLiteral("xx")));
  ASSERT_TRUE(InstallQtTranslations(qApp));
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                       QDialogButtonBox::No);
  struct Case {
    QDialogButtonBox::StandardButton button;
    const char* text;
  };
  const Case kCases[] = {{QDialogButtonBox::Cancel, "&Отмена"}, {QDialogButtonBox::Yes, "&Да"},
                         {QDialogButtonBox::No, "&Нет"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // Ampersands mark mnemonics and are removed from both sides, so only the words are compared.
    EXPECT_EQ(box.button(c.button)->text().remove(QLatin1Char('&')),
              QString::fromUtf8(c.text).remove(QLatin1Char('&')));
  }
}

}  // namespace
