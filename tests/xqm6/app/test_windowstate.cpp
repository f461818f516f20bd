/*
 * Checks that a form's geometry and control values are saved under a settings group named after
 * its caption and read back, with password fields and controls carrying a Tag property left out.
 * It also checks that an error window writes a screenshot file when it closes. The Form helper
 * builds one widget of each kind the saver treats differently.
 */
#include <gtest/gtest.h>

#include "tests/support/qtprint.h"

#include <QCheckBox>
#include <QFile>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include "xqm6/app/errorreport.h"
#include "xqm6/app/session.h"
#include "xqm6/app/windowstate.h"
#include "xqm6/core/errortexts.h"

namespace {
struct Form {
  QWidget w;
  QLineEdit* edit = new QLineEdit(&w);
  QLineEdit* secret = new QLineEdit(&w);
  QCheckBox* box = new QCheckBox(&w);
  QCheckBox* tagged = new QCheckBox(&w);
  Form() {
    edit->setObjectName("eName");
    secret->setObjectName("ePassword");
    secret->setEchoMode(QLineEdit::Password);
    box->setObjectName("cbFlag");
    tagged->setObjectName("cbTagged");
    tagged->setProperty("Tag", 1);
  }
};
}  // namespace

TEST(WindowState, SavedUnderTheCaptionAndRestored) {
  QStandardPaths::setTestModeEnabled(true);
  QSettings().clear();
  {
    Form n;
    // A cleared store has no group for this caption, so restoring reports false and leaves the
    // form as it was built.
    EXPECT_FALSE(RestoreWindowState(&n.w, "Окно проверки"));  // nothing saved yet
  }
  {
    Form f;
    f.w.setGeometry(40, 50, 300, 200);
    f.edit->setText("text");
    f.secret->setText("never stored");
    f.box->setChecked(true);
    f.tagged->setChecked(true);
    // Saving happens while the widgets still exist; the scope then destroys them, so the reads
    // below come from the store alone.
    SaveWindowState(&f.w, "Окно проверки");
  }
  QSettings s;
  s.beginGroup("SOFTWARE/ZUND-XQM/Forms/Окно проверки");
  EXPECT_EQ(s.value("xForm.Width").toInt(), 300);
  EXPECT_EQ(s.value("xForm.WindowState").toBool(), false);
  EXPECT_EQ(s.value("eName.Text").toString(), "text");
  EXPECT_FALSE(s.contains("ePassword.Text"));
  EXPECT_FALSE(s.contains("cbTagged.Checked"));
  s.endGroup();

  Form g;
  EXPECT_TRUE(RestoreWindowState(&g.w, "Окно проверки"));
  EXPECT_EQ(g.w.geometry(), QRect(40, 50, 300, 200));
  EXPECT_EQ(g.edit->text(), "text");
  EXPECT_TRUE(g.box->isChecked());
  // The tagged box was checked when saved, but its state was never written, so a fresh form keeps
  // it unchecked.
  EXPECT_FALSE(g.tagged->isChecked());
  QSettings().clear();
}

TEST(ErrorWindow, ClosingSavesAScreenshot) {
  QTemporaryDir dir;
  Session().appDir = dir.path();
  Tform_error w(ErrorWindowText("boom"));
  w.show();
  // A zero-delay timer accepts the dialog as soon as exec starts its event loop, so the window
  // closes through its normal path without blocking the test.
  QTimer::singleShot(0, &w, &QDialog::accept);
  w.exec();
  ASSERT_FALSE(w.screenshotFile().isEmpty());
  EXPECT_TRUE(w.screenshotFile().startsWith(dir.filePath("exceptions/_")));
  EXPECT_TRUE(QFile::exists(w.screenshotFile()));
}
