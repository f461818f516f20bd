#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "shared/log/logger.h"
#include "shared/log/logsettings.h"
#include "shared/text/utf8text.h"
#include "tests/support/logfile.h"

namespace {

// Lines of the routines, written through the helper into a log file and read back from it.
TEST(Utf8Text, RussianLogLinesReadBackAsWritten) {
  struct Case {
    const char* source;        // as the routine writes it
    const char16_t* readBack;  // what the file must hold
  };
  const Case kCases[] = {
      {"Поток завершил работу", u"Поток завершил работу"},
      {"BEGIN: MySeti11 - Обновить состояние в таблице obj", u"BEGIN: MySeti11 - Обновить состояние в таблице obj"},
      {"НЕ нашел запись в SGN, ищу в ARC", u"НЕ нашел запись в SGN, ищу в ARC"},
      {"ёЁ №5 «кавычки»", u"ёЁ №5 «кавычки»"},
      {"plain ASCII", u"plain ASCII"},
      {"", u""},
  };
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  WriteLogs = true;
  const QString path = dir.filePath(QStringLiteral("routine.txt"));
  {
    TLogger log(path);
    for (const Case& c : kCases) log.WriteLine(Utf8Text(c.source));
  }
  const QStringList texts = LogFileTexts(path);
  ASSERT_EQ(texts.size(), static_cast<qsizetype>(std::size(kCases)));
  for (size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].source);
    EXPECT_EQ(texts[i], QString::fromUtf16(kCases[i].readBack));
  }
}

}  // namespace
