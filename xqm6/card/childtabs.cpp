/*
 * Builds the card's child tabs by giving a TCardChildTab its definition, questions and callbacks.
 * The zones and persons tabs number each new row: they ask the database for the next id_key among
 * the same object's rows and name the row after that number. The two group tabs share groupTab(),
 * whose canAdd refuses while the group dictionary is empty and whose fillNewRow copies the
 * dictionary's lowest-id row into the new row. The persons tab also shows a fixed notice below its
 * grid.
 */
#include "xqm6/card/childtabs.h"

#include <QLabel>
#include <QVBoxLayout>

#include "shared/db/dbconnection.h"
#include "xqm6/core/deftablemodel.h"

// Lines here are separated by \r and are turned into \n before the label shows them.
const char* const kPersonsNotice =
    "Для Вистрела 5 начиная с версии прошивки 01.003.035 вводимые ключи для\r"
    "ответственных лиц должны выглядеть следующим образом:\r"
    "ключи клавиатуры от 1 и до 255\r"
    "ключи Touch Memory от 301 до 555";

namespace {

// Reads id_obj from the new row and numbers within that object. Example: with id_keys 1 and 2
// already stored, n becomes 3, and a zone row is named "Зона охраны № 3".
TResult numbered(TDefTableModel* m, int row, const QString& table, const QString& prefix, const QString& suffix,
                 const QString& nameColumn, TDBConnection& conn) {
  int n = 1;
  // If the query fails, the error goes back to the tab and neither id_key nor the name is set.
  if (TResult r = NextChildNumber(conn, table, QStringLiteral("id_key"), m->value(row, QStringLiteral("id_obj")).toInt(), &n); !r)
    return r;
  m->setValue(row, QStringLiteral("id_key"), n);
  m->setValue(row, nameColumn, prefix + QString::number(n) + suffix);
  return {};
}

// A group tab: the new row takes the first group of the dictionary.
TCardChildTab* groupTab(const TCardContext* ctx, QWidget* parent, const QString& definition, const QString& what,
                        const QString& dictionary, const QString& missing) {
  auto* t = new TCardChildTab(ctx, {definition, QStringLiteral("Добавить %1?").arg(what),
                                    QStringLiteral("Удалить %1?").arg(what), QString()},
                              parent);
  t->canAdd = [ctx, dictionary, missing] {
    TIterator it;
    // A failed count shows the connection's error, and a count of zero shows the text that points
    // to the administration menu. In both cases nothing is added.
    if (!ctx->conn->open(QStringLiteral("select count(*) as cnt from %1").arg(dictionary), {}, &it) || !it.next()) {
      ctx->show(QMessageBox::Critical, ctx->conn->lastError());
      return false;
    }
    if (it.getInt(0) > 0) return true;
    ctx->show(QMessageBox::Information, missing);
    return false;
  };
  // The target column is named after the dictionary, for example id_mgr for installation groups.
  // id_pic is copied alongside it.
  t->fillNewRow = [ctx, dictionary](TDefTableModel* m, int row) -> TResult {
    TIterator it;
    if (!ctx->conn->open(QStringLiteral("select id, id_pic from %1 order by id limit 1").arg(dictionary), {}, &it))
      return TResult::Fail(dictionary, ctx->conn->lastError());
    // An empty result sets nothing and still counts as success, so the row keeps whatever defaults
    // it had.
    if (it.next()) {
      m->setValue(row, QStringLiteral("id_") + dictionary, it.getInt64(0));
      m->setValue(row, QStringLiteral("id_pic"), it.getInt64(1));
    }
    return {};
  };
  return t;
}

}  // namespace

TCardChildTab* MakeZonesTab(const TCardContext* ctx, QWidget* parent) {
  // Substation mode (socMode 2) loads another grid definition, but new rows are still numbered in
  // table zon.
  auto* t = new TCardChildTab(ctx, {ctx->socMode == 2 ? QStringLiteral("Зоны - РТП") : QStringLiteral("Зоны"),
                                    QStringLiteral("Добавить зону?"), QStringLiteral("Удалить зону?"), QString()},
                              parent);
  t->setObjectName(QStringLiteral("tabZones"));
  t->fillNewRow = [ctx](TDefTableModel* m, int row) {
    return numbered(m, row, QStringLiteral("zon"), QStringLiteral("Зона охраны № "), QString(), QStringLiteral("zon"), *ctx->conn);
  };
  return t;
}

TCardChildTab* MakePersonsTab(const TCardContext* ctx, QWidget* parent) {
  auto* t = new TCardChildTab(ctx, {QStringLiteral("Люди"), QStringLiteral("Добавить ответственное лицо?"),
                                    QStringLiteral("Удалить ответственное лицо?"), QString()},
                              parent);
  t->setObjectName(QStringLiteral("tabPersons"));
  // Person rows are numbered in table ppl, and the ppl column gets the key number plus a suffix
  // saying no full name was entered.
  t->fillNewRow = [ctx](TDefTableModel* m, int row) {
    return numbered(m, row, QStringLiteral("ppl"), QStringLiteral("Ключ № "), QStringLiteral(" (ФИО не указано)"),
                    QStringLiteral("ppl"), *ctx->conn);
  };
  // The notice goes into the grid's column, below the grid.
  auto* notice = new QLabel(QString::fromUtf8(kPersonsNotice).replace(QLatin1Char('\r'), QLatin1Char('\n')), t);
  notice->setObjectName(QStringLiteral("lbKeysNotice"));
  t->mainLayout()->addWidget(notice);
  return t;
}

TCardChildTab* MakeInstallersTab(const TCardContext* ctx, QWidget* parent) {
  // Installation groups draw their first group from mgr and mobile groups from pgr; each has its
  // own menu hint.
  auto* t = groupTab(ctx, parent, QStringLiteral("Монтажная группа на объекте"), QStringLiteral("монтажную группу"),
                     QStringLiteral("mgr"),
                     QStringLiteral("Список монтажных групп не определен.\r\nПожалуйста, определите список монтажных "
                                    "групп в меню:\r\nАдминистрирование -> Монтажные группы"));
  t->setObjectName(QStringLiteral("tabInstallers"));
  return t;
}

TCardChildTab* MakeMobileGroupsTab(const TCardContext* ctx, QWidget* parent) {
  auto* t = groupTab(ctx, parent, QStringLiteral("Мобильные группы на объекте"), QStringLiteral("мобильную группу"),
                     QStringLiteral("pgr"),
                     QStringLiteral("Список мобильных групп не определен.\r\nПожалуйста, определите список мобильных "
                                    "групп в меню:\r\nАдминистрирование -> Мобильные группы"));
  t->setObjectName(QStringLiteral("tabMobileGroups"));
  return t;
}
