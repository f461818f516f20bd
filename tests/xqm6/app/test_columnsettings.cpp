/*
 * Checks the column-settings form against copies of two installed table definitions. Ticks are
 * read from the files, and a page left with no ticks blocks saving. Restoring defaults ticks that
 * page again. Saving writes each field's visibility back as field 7 of its column line, while the
 * definition's statements stay as they were.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include "tests/support/resultcheck.h"
#include "xqm6/app/columnsettings.h"
#include "xqm6/app/session.h"
#include "xqm6/core/tabledef.h"

namespace {
// Reloads the definition from disk and returns field 7 of the named field's column line, which is
// " t " or " f " after a save. A field the definition lacks yields "<missing>", so the comparison
// fails visibly instead of indexing out of range.
QString visibility(const QString& optionsDir, const QString& name, const QString& field) {
  TTableDef d;
  EXPECT_TRUE(Succeeded(LoadTableDef(optionsDir, name, &d)));
  const int i = d.indexOfField(field);
  return i < 0 ? QString("<missing>") : ColumnLineField(d.columns[i].line, 7);
}
}  // namespace

TEST(ColumnSettings, TicksFollowTheFilesAndSavingRewritesField7) {
  QTemporaryDir dir;
  QDir().mkpath(dir.filePath("options"));
  for (const char* n : {"Сигналы", "Охраняемые объекты"}) {
    const QString name = QString::fromUtf8(n) + ".txt";
    ASSERT_TRUE(QFile::copy(GX_INSTALL_DIR "/options/" + name, dir.filePath("options/" + name)));
  }
  // Loading and saving take no folder, and the checks below find the saved changes in this
  // temporary options folder, so the session's appDir decides where both work.
  Session().appDir = dir.path();
  const QString options = dir.filePath("options");

  TColumnFormSettings d;
  d.loadFromFiles();
  EXPECT_TRUE(d.box(0, "sdate")->isChecked());
  EXPECT_FALSE(d.box(0, "pr")->isChecked());     // installed hidden
  EXPECT_TRUE(d.box(1, "s21")->isChecked());
  EXPECT_FALSE(d.box(1, "lon")->isChecked());
  QPushButton* save = nullptr;
  for (QPushButton* b : d.findChildren<QPushButton*>()) if (b->text() == "Сохранить") save = b;
  ASSERT_TRUE(save);

  // A page without ticks cannot be saved.
  d.clearPage(0);
  EXPECT_FALSE(d.valid());
  EXPECT_FALSE(save->isEnabled());
  // Restoring defaults ticks fields on page 0 again, which re-enables Save; defaults need not be
  // all-ticked, as the 17th field shows.
  d.restoreDefaults(0);
  EXPECT_TRUE(save->isEnabled());
  EXPECT_TRUE(d.box(0, "prim")->isChecked());   // the 16th field
  EXPECT_FALSE(d.box(0, "pr")->isChecked());    // the 17th

  d.box(0, "sdate")->setChecked(false);
  d.box(1, "lon")->setChecked(true);
  ASSERT_TRUE(d.saveToFiles());
  // Only the ticks changed above flip: sdate turns " f ", lon turns " t ", and untouched fields
  // keep their installed state.
  EXPECT_EQ(visibility(options, "Сигналы", "sdate"), " f ");
  EXPECT_EQ(visibility(options, "Сигналы", "mes"), " t ");
  EXPECT_EQ(visibility(options, "Охраняемые объекты", "lon"), " t ");
  EXPECT_EQ(visibility(options, "Охраняемые объекты", "lat"), " f ");
  // The statements of the file are untouched.
  TTableDef def;
  ASSERT_TRUE(Succeeded(LoadTableDef(options, "Сигналы", &def)));
  EXPECT_TRUE(def.statement('s').startsWith("from sgn"));
}
