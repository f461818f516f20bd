/*
 * A template editor window: the template's text in a plain-text editor beside a TReportPreview,
 * with an error label below. Save, from the button or the standard Save shortcut, writes the
 * editor text through QSaveFile and then calls rebuild. rebuild parses the text as it stands, runs
 * the engine when data access was given, and hands the pages to the preview. Every failure goes
 * through showError, which reads the line number from the error's source, then marks that line and
 * scrolls to it. A success clears both the message and the mark.
 */
#include "shared/reportui/reportdesigner.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSaveFile>
#include <QShortcut>
#include <QSplitter>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include "shared/reportui/reportpreview.h"

// Takes a trailing ":<digits>" of the source, so "orders:42" gives 42. A source without that tail,
// or an empty source, gives 0.
int ReportErrorLine(const TResult& error) {
  static const QRegularExpression re(QStringLiteral(":(\\d+)$"));
  const auto m = re.match(error.source());
  return m.hasMatch() ? m.captured(1).toInt() : 0;
}

TReportDesigner::TReportDesigner(const QString& path, TReportDataAccess* data, TReportRunOptions options, QWidget* parent)
    : QWidget(parent), m_path(path), m_data(data), m_options(std::move(options)) {
  setObjectName(QStringLiteral("ReportDesigner"));
  setWindowTitle(QStringLiteral("Конструктор отчетов - ") + QFileInfo(path).fileName());
  m_edit = new QPlainTextEdit(this);
  m_edit->setObjectName(QStringLiteral("TemplateText"));
  m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont mono(QStringLiteral("DejaVu Sans Mono"));
  mono.setStyleHint(QFont::Monospace);
  m_edit->setFont(mono);
  QFile f(path);
  // A file that cannot be opened leaves the editor empty; nothing reports it here.
  if (f.open(QIODevice::ReadOnly)) m_edit->setPlainText(QString::fromUtf8(f.readAll()));
  m_preview = new TReportPreview(this);
  m_error = new QLabel(this);
  m_error->setObjectName(QStringLiteral("ErrorText"));
  m_error->setStyleSheet(QStringLiteral("color: #b00000"));
  m_error->setWordWrap(true);
  auto* save = new QToolButton(this);
  save->setText(QStringLiteral("Сохранить и построить"));
  save->setObjectName(QStringLiteral("btSave"));
  connect(save, &QToolButton::clicked, this, [this] { this->save(); });
  new QShortcut(QKeySequence::Save, this, [this] { this->save(); });
  auto* split = new QSplitter(this);
  split->addWidget(m_edit);
  split->addWidget(m_preview);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(save, 0, Qt::AlignLeft);
  layout->addWidget(split, 1);
  layout->addWidget(m_error);
  resize(1300, 800);
}

QString TReportDesigner::errorText() const { return m_error->text(); }

bool TReportDesigner::save() {
  QSaveFile f(m_path);
  const QByteArray bytes = m_edit->toPlainText().toUtf8();
  // QSaveFile replaces the file only on commit, so a short write or a failed commit leaves the old
  // template in place. The error is shown with the path as its source.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
    showError(TResult::Fail(m_path, f.errorString()));
    return false;
  }
  // True only when the build succeeds as well.
  return rebuild().ok();
}

TResult TReportDesigner::rebuild() {
  TReportTemplate t;
  // Parses the editor text, not the file, so unsaved edits are previewed. completeBaseName drops
  // only the last suffix, so "a.b.tbr" gives "a.b".
  TResult r = TReportTemplate::parse(m_edit->toPlainText(), QFileInfo(m_path).completeBaseName(), &t);
  // Set after parsing so that pictures are looked for beside the template file.
  t.path = m_path;
  TReportDocument doc;
  // Without data access only parsing is checked; the engine does not run.
  if (r && m_data) {
    TReportEngine engine(t, *m_data);
    r = engine.run(m_options, doc);
  }
  if (!r) {
    showError(r);
    return r;
  }
  showError(TResult());
  m_preview->setPages(doc.pages(), t.name);
  return r;
}

void TReportDesigner::showError(const TResult& error) {
  // A success resets the line to 0, so errorLine() reports no error.
  m_errorLine = error.ok() ? 0 : ReportErrorLine(error);
  m_error->setText(error.text());
  QList<QTextEdit::ExtraSelection> marks;
  if (m_errorLine > 0) {
    const QTextBlock block = m_edit->document()->findBlockByNumber(m_errorLine - 1);
    QTextEdit::ExtraSelection s;
    s.format.setBackground(QColor(255, 210, 210));
    s.format.setProperty(QTextFormat::FullWidthSelection, true);
    s.cursor = QTextCursor(block);
    marks << s;
    m_edit->setTextCursor(QTextCursor(block));
    m_edit->centerCursor();
  }
  // An empty list clears the mark of an earlier error.
  m_edit->setExtraSelections(marks);
}
