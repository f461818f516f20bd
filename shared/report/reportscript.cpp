/*
 * Compiles report expressions into JavaScript functions run by a QJSEngine and evaluates them
 * against the current row and the report's variables. compile wraps each expression in a function
 * that takes a fields object and a variables object, and notes whether it is a bare name or a
 * literal. value then picks the cheapest way to get a result: a direct field or variable read, a
 * stored literal, a memo keyed by the bytes of the fields the expression uses, or a real engine
 * call. Before an engine call, pushToScript copies into the engine only the variables and fields
 * that have changed and whose names some compiled expression mentions. Each setColumns call bumps
 * a counter, and every cached column lookup, purity decision and memo is redone when that counter
 * changes.
 */
#include "shared/report/reportscript.h"

#include <QDateTime>
#include <QRegularExpression>

#include "shared/report/reportformat.h"

namespace {
// Matches an expression that is a single name with optional spaces around it; compile uses it to
// send such expressions to a direct field or variable lookup.
const QRegularExpression& identifierRe() {
  static const QRegularExpression re(QStringLiteral("^\\s*([A-Za-z_\\x{0400}-\\x{04FF}][A-Za-z0-9_\\x{0400}-\\x{04FF}]*)\\s*$"));
  return re;
}
// Expressions whose value does not depend on anything: what the script engine gives for them once
// is their value for good.
const QRegularExpression& literalRe() {
  // Quoted texts may not contain backslashes, so each match ends at the closing quote; e.g. -3.25
  // and 'abc' match, while 1e3 does not.
  static const QRegularExpression re(
      QStringLiteral("^\\s*(-?[0-9]+(\\.[0-9]+)?|'[^'\\\\]*'|\"[^\"\\\\]*\"|true|false|null)\\s*$"));
  return re;
}
// Finds every name in an expression, without anchors; a name cannot start with a digit, so "x2 +
// 3" yields only x2.
const QRegularExpression& wordRe() {
  static const QRegularExpression re(QStringLiteral("[A-Za-z_\\x{0400}-\\x{04FF}][A-Za-z0-9_\\x{0400}-\\x{04FF}]*"));
  return re;
}

// Names an expression may use and still give the same value for the same fields: the helpers
// below, literals, and the JavaScript functions and methods that read only their arguments.
const QSet<QString>& pureWords() {
  // pureOverFields checks variables separately, so a variable that shares one of these names still
  // makes an expression impure.
  static const QSet<QString> words{
      "true", "false", "null", "undefined", "typeof", "num", "nvl", "Number", "String", "parseInt", "parseFloat",
      "isNaN", "Math", "abs", "round", "floor", "ceil", "min", "max", "length", "toUpperCase", "toLowerCase",
      "trim", "substr", "substring", "slice", "indexOf", "startsWith", "endsWith", "includes", "toFixed", "charAt"};
  return words;
}

// The names of an expression outside its quoted texts, as written.
QStringList namesOutsideQuotes(const QString& source) {
  QString bare;
  QChar quote;
  // Each quoted text becomes a single space, so a name inside a string (red in x == 'red' ? 1 : 0)
  // is not taken for a field, and names on either side of the quote stay apart.
  for (int i = 0; i < source.size(); ++i) {
    const QChar c = source[i];
    if (!quote.isNull()) {
      // A backslash skips the next character, so an escaped quote does not end the text.
      if (c == u'\\') ++i;
      else if (c == quote) quote = QChar();
      continue;
    }
    if (c == u'\'' || c == u'"') {
      quote = c;
      bare += u' ';
    } else {
      bare += c;
    }
  }
  QStringList names;
  // Names keep their written case; pureOverFields matches them against column names either exactly
  // or lower-cased.
  for (auto it = wordRe().globalMatch(bare); it.hasNext();) names << it.next().captured();
  return names;
}

}  // namespace

TReportScript::TReportScript() {
  m_js.installExtensions(QJSEngine::ConsoleExtension);
  // The two objects are made once and reused for every call; pushToScript only updates their
  // properties.
  m_varObject = m_js.newObject();
  m_fieldObject = m_js.newObject();
  // Helpers the templates may call.
  m_js.evaluate(QStringLiteral(
      "function num(v) { var n = Number(v); return isNaN(n) ? 0 : n; }\n"
      "function nvl(v, d) { return (v === null || v === undefined || v === '') ? d : v; }\n"));
}

TReportScript::~TReportScript() = default;

int TReportScript::compile(const QString& expr, QString* error) {
  Expr e;
  e.source = expr.trimmed();
  if (e.source.isEmpty()) {
    *error = QStringLiteral("empty expression");
    return -1;
  }
  const auto m = identifierRe().match(e.source);
  // true, false and null fit the name pattern but are literals, so they are kept off the
  // direct-lookup path and go to the literal check below.
  e.identifier = m.hasMatch() && e.source != u"true" && e.source != u"false" && e.source != u"null";
  // The with blocks make fields shadow variables, and both shadow globals such as num and nvl. The
  // newline before the closing parenthesis keeps a trailing // comment in the expression from
  // hiding it. Evaluating this code only creates the function; a syntax error shows up here as an
  // error value.
  const QString code = QStringLiteral("(function(__f, __v) { with (__v) { with (__f) { return (%1\n); } } })").arg(e.source);
  e.function = m_js.evaluate(code, QStringLiteral("expression"));
  if (e.function.isError()) {
    *error = e.function.toString() + QStringLiteral(" in [") + e.source + QStringLiteral("]");
    return -1;
  }
  // A literal runs once now, against whatever the objects hold, and its result is kept. If that
  // call fails, literal stays false and the expression is run again on each value() call.
  if (literalRe().match(e.source).hasMatch()) {
    QString callError;
    e.literalValue = call(e, &callError);
    e.literal = callError.isEmpty();
  }
  // Only the fields an expression names are handed to the script engine for each row.
  for (auto it = wordRe().globalMatch(e.source); it.hasNext();) m_scriptNames.insert(it.next().captured().toLower());
  // m_scriptNames is lower-cased and includes words found inside quotes, so a few unused names may
  // be sent. e.words leaves quoted words out because it decides purity.
  e.words = namesOutsideQuotes(e.source);
  // Makes pushToScript rebuild m_scriptColumns, since the new expression may name columns that
  // were not sent before.
  m_columnsFor = -1;
  m_rowDirty = true;  // the fields this expression names go to the script engine too
  // ... and the variables it names, which were left out while no expression used them.
  for (auto it = m_vars.cbegin(); it != m_vars.cend(); ++it) m_dirtyVars.insert(it.key());
  // The returned index is the expression's position in m_exprs, which only grows.
  m_exprs << e;
  return m_exprs.size() - 1;
}

bool TReportScript::compileText(const QString& text, TCompiledText* out, QString* error) {
  out->pieces.clear();
  QString literal;
  int i = 0;
  while (i < text.size()) {
    const QChar c = text[i];
    // "[[" is checked before a part can start and gives one literal '[': "a[[b" is the text a[b. A
    // lone ']' outside a part stays text.
    if (c == u'[' && i + 1 < text.size() && text[i + 1] == u'[') {
      literal += u'[';
      i += 2;
      continue;
    }
    if (c != u'[') {
      literal += c;
      ++i;
      continue;
    }
    // The part ends at the "]" that balances it, outside quotes.
    int depth = 0;
    // Depth counts from the opening '[', so nested brackets as in [arr[0]] end at the outer ']'.
    // Brackets inside quotes, as in [x == ']' ? 1 : 0], are ignored.
    QChar quote;
    int j = i;
    for (; j < text.size(); ++j) {
      const QChar d = text[j];
      if (!quote.isNull()) {
        if (d == u'\\') ++j;
        else if (d == quote) quote = QChar();
        continue;
      }
      if (d == u'\'' || d == u'"') quote = d;
      else if (d == u'[') ++depth;
      else if (d == u']' && --depth == 0) break;
    }
    // An unbalanced part fails the whole text; pieces already pushed stay in *out.
    if (j >= text.size()) {
      *error = QStringLiteral("unclosed [ in \"%1\"").arg(text);
      return false;
    }
    // Text before a part becomes its own piece: "Total: [sum]" gives a literal piece and then an
    // expression piece.
    if (!literal.isEmpty()) out->pieces.push_back({literal, -1});
    literal.clear();
    // compile rejects an empty "[]" part, which fails the whole text.
    const int e = compile(text.mid(i + 1, j - i - 1), error);
    if (e < 0) return false;
    out->pieces.push_back({QString(), e});
    i = j + 1;
  }
  if (!literal.isEmpty()) out->pieces.push_back({literal, -1});
  return true;
}

void TReportScript::setVariable(const QString& name, const QVariant& value) {
  // Totals are set after every row under the name they were declared with.
  if (const auto exact = m_vars.find(name); exact != m_vars.end()) {
    *exact = value;
    m_dirtyVars.insert(name);
    return;
  }
  // A name that is not found exactly is looked up without case, so setting TOTAL after Total
  // updates the entry stored as Total. The first spelling ever used becomes the declared name.
  const QString key = name.toLower();
  const auto it = m_varNames.constFind(key);
  const QString declared = it == m_varNames.cend() ? name : *it;
  if (it == m_varNames.cend()) m_varNames.insert(key, name);
  m_vars.insert(declared, value);
  m_dirtyVars.insert(declared);
}

QVariant TReportScript::variable(const QString& name) const {
  const auto it = m_varNames.constFind(name.toLower());
  return it == m_varNames.cend() ? QVariant() : m_vars.value(*it);
}

void TReportScript::setColumns(const QStringList* columns) {
  // Calls are counted instead of pointers being compared, so a new list at the same address still
  // invalidates every cached lookup.
  m_columns = columns;
  ++m_columnsSet;
  m_rowDirty = true;
}

void TReportScript::setRow(const TDBRow* row) {
  m_row = row;
  m_rowDirty = true;
}

QVariant TReportScript::field(int column) const {
  // Cells are UTF-8 bytes. A missing row, an out-of-range column or an empty cell gives an invalid
  // QVariant.
  if (!m_row || column < 0 || column >= int(m_row->size())) return QVariant();
  const auto& cell = (*m_row)[size_t(column)];
  if (!cell) return QVariant();
  return QString::fromUtf8(*cell);
}

void TReportScript::pushToScript() {
  for (const QString& name : std::as_const(m_dirtyVars)) {
    if (!m_scriptNames.contains(name.toLower())) continue;  // no expression reads it
    const QVariant& v = m_vars[name];
    m_varObject.setProperty(name, !v.isValid() || v.isNull() ? QJSValue(QJSValue::NullValue) : m_js.toScriptValue(v));
  }
  m_dirtyVars.clear();
  if (!m_rowDirty) return;
  m_rowDirty = false;
  if (!m_columns) return;
  // m_scriptColumns is rebuilt only when the column list changed or compile reset m_columnsFor.
  if (m_columnsFor != m_columnsSet) {
    m_columnsFor = m_columnsSet;
    m_scriptColumns.clear();
    for (int c = 0; c < m_columns->size(); ++c)
      if (m_scriptNames.contains(m_columns->at(c).toLower())) m_scriptColumns << c;
  }
  for (int c : std::as_const(m_scriptColumns)) {
    // A column past the row's end, or an empty cell, is sent as null.
    const std::optional<QByteArray>* cell = m_row && c < int(m_row->size()) ? &(*m_row)[size_t(c)] : nullptr;
    const QJSValue v = cell && *cell ? QJSValue(QString::fromUtf8(**cell)) : QJSValue(QJSValue::NullValue);
    const QString& name = m_columns->at(c);
    m_fieldObject.setProperty(name, v);
    const QString lower = name.toLower();
    // A field is set under its written name and, if that differs, its lower-case name: column
    // Amount can be read as Amount or amount, but not as AMOUNT.
    if (lower != name) m_fieldObject.setProperty(lower, v);
  }
}

QVariant TReportScript::value(int index, QString* error) {
  Expr& e = m_exprs[index];
  if (e.identifier) {
    // The column is looked up without case, once per column list. A field wins over a variable of
    // the same name, and a name that is neither falls through to the engine, which reports the
    // unknown name.
    if (e.resolvedFor != m_columnsSet) {
      e.column = -1;
      if (m_columns)
        for (int c = 0; c < m_columns->size() && e.column < 0; ++c)
          if (m_columns->at(c).compare(e.source, Qt::CaseInsensitive) == 0) e.column = c;
      e.resolvedFor = m_columnsSet;
    }
    if (e.column >= 0) return field(e.column);
    const auto it = m_varNames.constFind(e.source.toLower());
    if (it != m_varNames.cend()) return m_vars.value(*it);
  }
  if (e.literal) return e.literalValue;
  // An expression that reads variables or unknown names runs on every call, after the engine's
  // objects are brought up to date.
  if (!pureOverFields(e)) {
    pushToScript();
    return call(e, error);
  }
  // The key is built from the raw bytes of the key columns, so rows that agree on those columns
  // share one result without an engine call.
  const QByteArray key = memoKey(e);
  if (const auto it = e.memo.constFind(key); it != e.memo.cend()) return *it;
  pushToScript();
  const QVariant v = call(e, error);
  // Failed results are not memoised, so a failing row is run again next time.
  if (!error->isEmpty()) return v;
  // At 1024 entries the whole memo is emptied rather than trimmed entry by entry.
  if (e.memo.size() >= 1024) e.memo.clear();  // bounded: a rule over a unique field gains nothing
  e.memo.insert(key, v);
  return v;
}

bool TReportScript::pureOverFields(Expr& e) {
  // Purity and key columns are worked out once per column list. The memo is dropped with them
  // because its keys depend on column positions.
  if (e.pureFor == m_columnsSet) return e.pure;
  e.pureFor = m_columnsSet;
  e.pure = true;
  e.keyColumns.clear();
  e.memo.clear();
  for (const QString& w : std::as_const(e.words)) {
    int column = -1;
    if (m_columns)
      for (int c = 0; c < m_columns->size() && column < 0; ++c)
        if (m_columns->at(c) == w || m_columns->at(c).toLower() == w) column = c;
    if (column >= 0) {
      if (!e.keyColumns.contains(column)) e.keyColumns << column;
    } else if (!pureWords().contains(w) || m_varNames.contains(w.toLower())) {
      e.pure = false;  // a variable, or anything that may change between rows of the same values
      break;
    }
  }
  return e.pure;
}

QByteArray TReportScript::memoKey(const Expr& e) const {
  // Each present value adds a 1 byte, its length, ':' and its bytes; a null adds a single 0 byte.
  // The length keeps values apart: "ab","c" gives \x012:ab\x011:c, while "a","bc" gives
  // \x011:a\x012:bc.
  QByteArray key;
  for (int c : e.keyColumns) {
    const std::optional<QByteArray>* cell = m_row && c < int(m_row->size()) ? &(*m_row)[size_t(c)] : nullptr;
    if (cell && *cell) {
      key += char(1);
      key += QByteArray::number((*cell)->size());
      key += ':';
      key += **cell;
    } else {
      key += char(0);
    }
  }
  return key;
}

QVariant TReportScript::call(Expr& e, QString* error) {
  // Only an error result sets *error. Null and undefined results also give an invalid QVariant,
  // dates go through toDateTime and everything else goes through toVariant.
  const QJSValue r = e.function.call({m_fieldObject, m_varObject});
  if (r.isError()) {
    *error = r.toString() + QStringLiteral(" in [") + e.source + QStringLiteral("]");
    return QVariant();
  }
  if (r.isNull() || r.isUndefined()) return QVariant();
  if (r.isDate()) return r.toDateTime();
  return r.toVariant();
}

bool TReportScript::truth(int expr, QString* error) {
  const QVariant v = value(expr, error);
  if (!v.isValid() || v.isNull()) return false;
  // A text is false only when it is empty or exactly "0", so "false" and " 0" count as true; other
  // types follow QVariant::toBool.
  if (v.metaType().id() == QMetaType::QString) {
    const QString s = v.toString();
    return !s.isEmpty() && s != u"0";
  }
  return v.toBool();
}

QString TReportScript::text(const TCompiledText& text, const QString& format, QString* error) {
  // A text of one literal piece is returned without evaluating anything; the format applies only
  // to expression pieces.
  if (text.pieces.size() == 1 && text.pieces[0].expr < 0) return text.pieces[0].literal;
  QString out;
  for (const auto& p : text.pieces) {
    if (p.expr < 0) {
      out += p.literal;
      continue;
    }
    QString e;
    const QVariant v = value(p.expr, &e);
    // The first failing part stops the text and gives an empty string.
    if (!e.isEmpty()) {
      *error = e;
      return QString();
    }
    out += FormatReportValue(v, format);
  }
  return out;
}
