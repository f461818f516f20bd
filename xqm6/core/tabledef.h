#pragma once
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>

// A table definition file ("options/<name>.txt"): the column lines of a grid and the SQL that
// reads and writes its rows. Column lines start with "|" and hold twenty fields between 21 "|";
// statement lines start with "#" and a letter; every other line is a remark kept on rewrite.

enum class TColumnAlign { Left, Center, Right };

struct TColumnDef {
  TColumnAlign align = TColumnAlign::Right;  // field 1
  bool readOnly = true;                      // field 2 ("f" = editable)
  int width = 0;                             // field 3
  QString field;                             // field 4
  QString title;                             // field 5
  bool visible = true;                       // field 7
  QString defaultValue;                      // field 8
  QString color;                             // field 9 ("clInfoBk", "clAqua", ...)
  bool sortable = true;                      // field 10
  QString selectExpr;                        // field 11, union parts split by "#"
  QString page;                              // field 12 (empty = "Общие")
  QString lookup;                            // field 13: definition name or "->" + SQL
  QString lookupField;                       // field 14
  int lookupGroup = -1;                      // field 15
  bool onPages = true;                       // field 16 (empty = as visible)
  int editWidth = 200;                       // field 17
  bool popup = false;                        // field 18 ("t")
  QString parentField;                       // field 19
  QString dragField;                         // field 20

  QString line;          // the column line as stored in the file
  QVariant parentValue;  // taken from the opener's row when a window is filled

  QString pageName() const;
  bool lookupIsStatement() const { return lookup.startsWith(QLatin1String("->")); }
  QString lookupStatement() const { return lookup.mid(2).trimmed(); }
  // Columns filled by lookups and new-row defaults: the expression is not a sub-select.
  bool plainField() const;
};

struct TTableDef {
  QString name;
  QList<TColumnDef> columns;
  QHash<QChar, QString> statements;  // letter -> value; a later line replaces an earlier one

  QString statement(char letter) const { return statements.value(QChar::fromLatin1(letter)); }
  QString table() const { return statement('t'); }
  QString genTable() const { return statement('g'); }
  QString order() const { return statement('o'); }
  int indexOfField(const QString& field) const;  // case-insensitive; -1 when missing
};

// The logged-in user as far as queries care.
struct TQueryUser {
  int id = 0;
  bool admin = true;
  bool events = true;
  bool ctrl = true;
  QString objectFilter;  // empty = sees every object
};

struct TQueryTexts {
  QString select;
  QString refresh;
  QString insert;
  QString update;
  QString remove;
};

// The definition folder: "options/" beside the program.
QString TableDefPath(const QString& optionsDir, const QString& name);

// Parses the text of a definition (lines without their breaks).
bool ParseTableDef(const QStringList& lines, TTableDef* out, QString* error);
// Reads options/<name>.txt (cp1251, or UTF-8 when the file is valid UTF-8).
bool LoadTableDef(const QString& optionsDir, const QString& name, TTableDef* out, QString* error);

// Builds the statements of a grid with the user's filters applied.
bool AssembleQuery(const TTableDef& def, const TQueryUser& user, TQueryTexts* out, QString* error);

// Replaces the last line of a select statement by "order by <field>" when it is an ordering line.
bool ReorderSelect(QString* select, const QString& field);

// Saves the grid's column order and widths (fields and widths of the grid's columns, in their
// present order) into the definition file: column lines first in the new order, then every other
// line as it was; a changed width rewrites field 3 within its old length where it fits.
// Updates def's columns to the new order, widths and lines. A missing file is left alone.
bool WriteBackColumns(const QString& path, TTableDef* def,
                      const QList<QPair<QString, int>>& gridColumns, QString* error);

// Sets field 7 (" t " / " f ") of the column lines whose field is in the map; nothing else changes.
bool WriteColumnVisibility(const QString& path, const QHash<QString, bool>& visibleByField,
                           QString* error);

// Field n (1-based) of a column line, untrimmed; empty when the line has fewer fields.
QString ColumnLineField(const QString& line, int n);
// The line with field n (1-based) replaced by text.
QString ReplaceColumnLineField(const QString& line, int n, const QString& text);
