#pragma once
#include <QHash>
#include <QSet>
#include <QJSEngine>
#include <QString>
#include <QVariant>
#include <QVector>
#include <memory>

#include "shared/db/dbresult.h"

// A text with "[expression]" parts, split once.
struct TCompiledText {
  struct Piece {
    QString literal;
    int expr = -1;  // index of the expression, or -1 for a literal piece
  };
  QVector<Piece> pieces;
  bool constant() const { return pieces.size() <= 1 && (pieces.isEmpty() || pieces[0].expr < 0); }
};

// Expressions of a report: JavaScript run by QJSEngine, seeing the fields of the current row and
// the report's variables by name (fields first). An expression that is just a field or variable
// name is read directly, without the script engine, which is what most cells of a long report are;
// a literal (a number, a quoted text without escapes, true, false, null) is evaluated once. An
// expression that names only fields and pure helpers (a colour rule such as
// "id_mesgrp == 1 ? 'red' : ''") is run once per distinct set of those fields' values.
class TReportScript {
 public:
  TReportScript();
  ~TReportScript();

  // Index of the compiled expression; -1 with *error on a syntax error.
  int compile(const QString& expr, QString* error);
  // Splits "[...]" parts ("[[" is a literal "["); false with *error on an unclosed part or a
  // syntax error.
  bool compileText(const QString& text, TCompiledText* out, QString* error);

  void setVariable(const QString& name, const QVariant& value);
  QVariant variable(const QString& name) const;
  // The names of the fields (null: no fields) and the row their values come from (null: all
  // fields empty). Both must stay valid while expressions are evaluated.
  void setColumns(const QStringList* columns);
  void setRow(const TDBRow* row);

  // Value of an expression; an invalid QVariant with *error when it fails (an unknown name too).
  QVariant value(int expr, QString* error);
  bool truth(int expr, QString* error);
  // The text with each part evaluated and formatted.
  QString text(const TCompiledText& text, const QString& format, QString* error);

 private:
  struct Expr {
    QString source;
    bool identifier = false;
    bool literal = false;
    QVariant literalValue;
    QJSValue function;
    int resolvedFor = -1;  // m_columnsSet the column was looked up for
    int column = -1;       // identifier: column of the current fields, -1 when it is not a field
    QStringList words;     // names the expression uses outside its quoted texts, as written
    int pureFor = -1;      // m_columnsSet that pure and keyColumns were worked out for
    bool pure = false;     // its value depends on keyColumns' values alone
    QVector<int> keyColumns;
    QHash<QByteArray, QVariant> memo;  // by the values of keyColumns
  };
  QVariant field(int column) const;
  bool pureOverFields(Expr& e);
  QByteArray memoKey(const Expr& e) const;
  QVariant call(Expr& e, QString* error);
  void pushToScript();

  QJSEngine m_js;
  QVector<Expr> m_exprs;
  QHash<QString, QString> m_varNames;  // lower-case name -> name as declared
  QHash<QString, QVariant> m_vars;     // by name as declared
  QSet<QString> m_dirtyVars;           // changed since they were last given to the script engine
  QSet<QString> m_scriptNames;         // words used by expressions that run in the script engine
  const QStringList* m_columns = nullptr;
  int m_columnsSet = 0;                // counts setColumns() calls
  const TDBRow* m_row = nullptr;
  QVector<int> m_scriptColumns;        // columns whose names the expressions use
  int m_columnsFor = -1;               // m_columnsSet that m_scriptColumns was made for
  bool m_rowDirty = true;
  QJSValue m_varObject;
  QJSValue m_fieldObject;
};
