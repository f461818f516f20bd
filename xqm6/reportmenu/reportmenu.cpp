/*
 * Builds report menus from a folder tree and turns grid rows into report parameters.
 * BuildReportMenu recurses into each subfolder first, then adds file items whose actions call the
 * shared click handler with the path and kind. FolderHasReports tells whether any template exists
 * below a folder. RowReportParams keeps a row's whole-number fields.
 */
#include "xqm6/reportmenu/reportmenu.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QMenu>

#include "shared/report/reporttemplate.h"

namespace {
constexpr int kFolderImage = 4;  // image 4 of the console's strip; Qt menus show no strip here
}

void BuildReportMenu(QMenu* menu, const QString& folder, const TReportClick& click) {
  const QDir dir(folder);
  for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted)) {
    QMenu* child = menu->addMenu(sub);
    // The submenu's action carries the folder image index as its data.
    child->menuAction()->setData(kFolderImage);
    BuildReportMenu(child, dir.filePath(sub), click);
  }
  auto files = [&](const QString& pattern, TReportItemKind kind) {
    for (const QString& f : dir.entryList({pattern}, QDir::Files, QDir::Unsorted)) {
      const QString path = dir.filePath(f);
      // Example: Sales.xls is captioned Sales. Each action's data holds the full path.
      QAction* a = menu->addAction(f.left(f.size() - 4));
      a->setData(path);
      // click is copied into every action's lambda, so it outlives this call. The menu is the
      // connection's context, so the connection ends with the menu.
      QObject::connect(a, &QAction::triggered, menu, [click, path, kind] { click(path, kind); });
    }
  };
  menu->addSeparator();
  files(QStringLiteral("*.xls"), TReportItemKind::Spreadsheet);
  menu->addSeparator();
  files(QStringLiteral("*") + QLatin1String(kReportExtension), TReportItemKind::Template);
  // Submenus count as items, so a folder that holds only subfolders gets no "(пусто)".
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) return;
  menu->addAction(QStringLiteral("(пусто)"))->setEnabled(false);
}

bool FolderHasReports(const QString& folder) {
  QDirIterator it(folder, {QStringLiteral("*") + QLatin1String(kReportExtension)}, QDir::Files,
                  QDirIterator::Subdirectories);
  // True on the first template found anywhere below the folder; .xls files do not count.
  return it.hasNext();
}

TConsoleReportParams RowReportParams(const QVariantMap& row) {
  TConsoleReportParams out;
  for (auto it = row.cbegin(); it != row.cend(); ++it) {
    const QVariant& v = it.value();
    // Invalid and null values never become parameters.
    if (!v.isValid() || v.isNull()) continue;
    bool ok = false;
    qint64 n = 0;
    switch (v.metaType().id()) {
      case QMetaType::Int: case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong:
        n = v.toLongLong(&ok);
        break;
      case QMetaType::QString: case QMetaType::QByteArray: {
        // The grids keep the server's text; an integer field is one whose text is a whole number.
        const QString t = v.toString();
        // Example: "12" gives 12, while "12.5", "1 000" and "abc" are skipped because the check or
        // the conversion fails.
        if (!t.isEmpty() && !t.contains(u'.') && !t.contains(u' ')) n = t.toLongLong(&ok);
        break;
      }
      default: break;
    }
    // Keys are lower-cased: ID_Obj becomes id_obj. Doubles and other types fall to the default
    // branch and are dropped.
    if (ok) out.push_back({it.key().toLower(), n});
  }
  return out;
}
