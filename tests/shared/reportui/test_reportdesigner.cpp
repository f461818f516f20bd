// The designer marks a template's error at its line and shows the report once it is right.
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <gtest/gtest.h>

#include "shared/reportui/reportdesigner.h"
#include "shared/reportui/reportpreview.h"
#include "tests/shared/report/reporttestdb.h"

namespace {

TEST(ReportDesigner, ErrorLineThenLivePreviewOnSave) {
  ReportTestDb db;
  QTemporaryDir dir;
  // The error text is expected to name the template by its file name without the suffix, followed
  // by the line, as in "Проба:5".
  const QString path = dir.filePath(QStringLiteral("Проба.tbr"));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(ReportTemplateText(QStringLiteral("<band type=\"data\" query=\"q\" height=\"6\">\n<text>[nosuch]</text></band>"))
              .toUtf8());
  f.close();
  TReportDatabases data(&db.db().conn());
  TReportDesigner designer(path, &data, {});
  designer.show();
  EXPECT_FALSE(designer.rebuild().ok());
  EXPECT_EQ(designer.errorLine(), 5);
  EXPECT_TRUE(designer.errorText().contains(QStringLiteral("Проба:5")));
  EXPECT_EQ(designer.editor()->textCursor().blockNumber(), 4);
  EXPECT_EQ(designer.editor()->extraSelections().size(), 1);

  QString text = designer.editor()->toPlainText();
  // Only the unknown field is replaced, so the rest of the template stays as it was written.
  text.replace(QStringLiteral("[nosuch]"), QStringLiteral("[name]"));
  designer.editor()->setPlainText(text);
  // Saving is expected to rebuild as well. Afterwards the error mark is cleared, the preview holds
  // a single page of six texts, and the file on disk carries the edited text.
  ASSERT_TRUE(designer.save());
  EXPECT_EQ(designer.errorLine(), 0);
  EXPECT_TRUE(designer.editor()->extraSelections().isEmpty());
  ASSERT_EQ(designer.preview()->pages().size(), 1);
  EXPECT_EQ(designer.preview()->pages()[0].texts().size(), 6);
  QFile back(path);
  ASSERT_TRUE(back.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(back.readAll()).contains(QStringLiteral("[name]")));
}

}  // namespace
