/*
 * Reads a report template from XML into a TReportTemplate and checks it. A Parser walks the
 * children of the <report> root one by one; each reader takes the element's attributes, validates
 * them and appends a spec that records the line where the element starts. The first failure stops
 * parsing and comes back as a name:line location with a message. Once every element is read, check
 * resolves the names that refer across the template: the groups, queries and aggregate resets. The
 * template's lookups find variables and queries by name without regard to case.
 */
#include "shared/report/reporttemplate.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

struct BandName {
  const char* name;
  TBandKind kind;
};
// Maps the type attribute of <band> to a band kind; BandKindName reads the same table the other
// way.
const BandName kBandNames[] = {
    {"title", TBandKind::Title},           {"pageHeader", TBandKind::PageHeader},
    {"columnHeader", TBandKind::ColumnHeader}, {"groupHeader", TBandKind::GroupHeader},
    {"data", TBandKind::Data},             {"groupFooter", TBandKind::GroupFooter},
    {"summary", TBandKind::Summary},       {"pageFooter", TBandKind::PageFooter},
    {"noData", TBandKind::NoData},
};

class Parser {
 public:
  Parser(const QString& text, const QString& name, TReportTemplate* out) : m_xml(text), m_name(name), m_out(out) {}

  TResult run() {
    // A false result here means either broken XML or no element at all; xmlError tells the two
    // apart.
    if (!m_xml.readNextStartElement()) return xmlError();
    if (m_xml.name() != u"report") return fail(QStringLiteral("the root element must be <report>"));
    while (m_xml.readNextStartElement()) {
      const auto tag = m_xml.name();
      TResult r;
      if (tag == u"page") r = readPage();
      else if (tag == u"variable") r = readVariable();
      else if (tag == u"query") r = readQuery();
      else if (tag == u"group") r = readGroup();
      else if (tag == u"aggregate") r = readAggregate();
      else if (tag == u"band") r = readBand();
      else r = fail(QStringLiteral("unknown element <%1>").arg(tag.toString()));
      // Each reader leaves the XML reader at the end of its element, so the loop moves on to the
      // next sibling.
      if (!r) return r;
    }
    // The loop also ends on an XML error, which must not be taken for the end of the document.
    if (m_xml.hasError()) return xmlError();
    return check();
  }

 private:
  int line() const { return int(m_xml.lineNumber()); }
  // atLine lets check point at the element a problem belongs to; by then the reader's own line is
  // the end of the file.
  TResult fail(const QString& what, int atLine = -1) const {
    return TResult::Fail(QStringLiteral("%1:%2").arg(m_name).arg(atLine < 0 ? line() : atLine), what);
  }
  TResult xmlError() const {
    if (!m_xml.hasError()) return fail(QStringLiteral("empty template"));
    return fail(m_xml.errorString());
  }
  QString attr(const char* n, const QString& def = QString()) const {
    const auto a = m_xml.attributes();
    return a.hasAttribute(QLatin1String(n)) ? a.value(QLatin1String(n)).toString() : def;
  }
  // A missing or empty attribute gives def. A negative number or a text that is not a number
  // fails, e.g. width="-2" or width="2mm".
  bool number(const char* n, double def, double* out, TResult* error) const {
    const QString t = attr(n);
    if (t.isEmpty()) {
      *out = def;
      return true;
    }
    bool ok = false;
    *out = t.toDouble(&ok);
    if (!ok || *out < 0) *error = fail(QStringLiteral("attribute %1 is not a non-negative number: \"%2\"").arg(QLatin1String(n), t));
    return ok && *out >= 0;
  }
  bool flag(const char* n) const {
    const QString t = attr(n).trimmed().toLower();
    // Any other value, including a missing attribute, reads as false.
    return t == u"1" || t == u"true" || t == u"yes";
  }
  // Text of an element without children; a child element is an error.
  bool text(QString* out, TResult* error) {
    // The line is taken first because readElementText moves the reader to the end of the element.
    const int at = line();
    *out = m_xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (m_xml.hasError()) {
      *error = fail(m_xml.errorString(), at);
      return false;
    }
    return true;
  }

  TResult readPage() {
    TReportPageSetup& p = m_out->page;
    // The size is upper-cased, so a4 is accepted; orientation is compared with case.
    p.size = attr("size", QStringLiteral("A4")).toUpper();
    if (p.size != u"A4" && p.size != u"A3" && p.size != u"A5") return fail(QStringLiteral("unknown page size %1").arg(p.size));
    const QString o = attr("orientation", QStringLiteral("portrait"));
    if (o != u"portrait" && o != u"landscape") return fail(QStringLiteral("orientation must be portrait or landscape"));
    p.landscape = o == u"landscape";
    const QString m = attr("margins");
    if (!m.isEmpty()) {
      // Margins may be separated by spaces, commas or both: "10, 15 10 20" gives left 10, top 15,
      // right 10, bottom 20, and "12" sets all four sides to 12.
      const QStringList parts = m.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
      QVector<double> v;
      for (const QString& s : parts) {
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (!ok || d < 0) return fail(QStringLiteral("bad margins \"%1\"").arg(m));
        v << d;
      }
      if (v.size() == 1) v = {v[0], v[0], v[0], v[0]};
      if (v.size() != 4) return fail(QStringLiteral("margins take one or four numbers (left top right bottom)"));
      p.left = v[0];
      p.top = v[1];
      p.right = v[2];
      p.bottom = v[3];
    }
    // Any children of <page> are ignored.
    m_xml.skipCurrentElement();
    return {};
  }

  TResult readVariable() {
    TReportVariableSpec v;
    v.line = line();
    v.name = attr("name");
    v.type = attr("type", QStringLiteral("text"));
    static const QStringList kTypes = {QStringLiteral("text"), QStringLiteral("integer"), QStringLiteral("number"),
                                       QStringLiteral("datetime"), QStringLiteral("date")};
    if (v.name.isEmpty()) return fail(QStringLiteral("a variable needs a name"));
    if (!kTypes.contains(v.type)) return fail(QStringLiteral("unknown variable type %1").arg(v.type));
    // findVariable ignores case, so Total and TOTAL count as the same variable.
    if (m_out->findVariable(v.name)) return fail(QStringLiteral("variable %1 is declared twice").arg(v.name));
    TResult e;
    if (!text(&v.value, &e)) return e;
    // Whitespace around the value is dropped, so the value can sit on its own line in the XML.
    v.value = v.value.trimmed();
    m_out->variables << v;
    return {};
  }

  TResult readQuery() {
    TReportQuerySpec q;
    q.line = line();
    q.name = attr("name");
    q.database = attr("database", QStringLiteral("main"));
    if (q.name.isEmpty()) return fail(QStringLiteral("a query needs a name"));
    if (q.database != u"main" && q.database != u"second")
      return fail(QStringLiteral("database must be main or second"));
    if (m_out->findQuery(q.name)) return fail(QStringLiteral("query %1 is declared twice").arg(q.name));
    TResult e;
    if (!text(&q.sql, &e)) return e;
    q.sql = q.sql.trimmed();
    m_out->queries << q;
    return {};
  }

  TResult readGroup() {
    TReportGroupSpec g;
    g.line = line();
    g.name = attr("name");
    g.key = attr("key");
    if (g.name.isEmpty() || g.key.isEmpty()) return fail(QStringLiteral("a group needs a name and a key"));
    // Group names are compared with case, unlike variable and query names.
    for (const auto& other : m_out->groups)
      if (other.name == g.name) return fail(QStringLiteral("group %1 is declared twice").arg(g.name));
    m_out->groups << g;
    m_xml.skipCurrentElement();
    return {};
  }

  TResult readAggregate() {
    TReportAggregateSpec a;
    a.line = line();
    a.name = attr("name");
    // Only the function name is lower-cased; count is the one function that may go without an
    // expression.
    a.function = attr("function").toLower();
    a.expression = attr("expression");
    a.reset = attr("reset");
    static const QStringList kFunctions = {QStringLiteral("sum"), QStringLiteral("count"), QStringLiteral("avg"),
                                           QStringLiteral("min"), QStringLiteral("max")};
    if (a.name.isEmpty()) return fail(QStringLiteral("an aggregate needs a name"));
    if (!kFunctions.contains(a.function))
      return fail(QStringLiteral("aggregate function must be sum, count, avg, min or max"));
    if (a.expression.isEmpty() && a.function != u"count")
      return fail(QStringLiteral("aggregate %1 needs an expression").arg(a.name));
    m_out->aggregates << a;
    m_xml.skipCurrentElement();
    return {};
  }

  TResult readBand() {
    TReportBandSpec b;
    b.line = line();
    const QString type = attr("type");
    bool known = false;
    // Band types are matched with case: pageHeader is known, pageheader is not.
    for (const auto& n : kBandNames)
      if (type == QLatin1String(n.name)) {
        b.kind = n.kind;
        known = true;
      }
    if (!known) return fail(QStringLiteral("unknown band type \"%1\"").arg(type));
    TResult e;
    // A band without a height gets 6. The group and query names are only checked to be present
    // here; check resolves them later.
    if (!number("height", 6, &b.height, &e)) return e;
    b.group = attr("group");
    b.query = attr("query");
    b.printIf = attr("printIf");
    b.newPage = flag("newPage");
    if ((b.kind == TBandKind::GroupHeader || b.kind == TBandKind::GroupFooter) && b.group.isEmpty())
      return fail(QStringLiteral("a group band needs group=\"name\""));
    if (b.kind == TBandKind::Data && b.query.isEmpty()) return fail(QStringLiteral("a data band needs query=\"name\""));
    // Every child is read as a band element. The loop ends at </band> or on an XML error, hence
    // the check that follows it.
    while (m_xml.readNextStartElement()) {
      TReportElementSpec el;
      const TResult r = readElement(&el);
      if (!r) return r;
      b.elements << el;
    }
    if (m_xml.hasError()) return xmlError();
    m_out->bands << b;
    return {};
  }

  TResult readElement(TReportElementSpec* el) {
    el->line = line();
    const auto tag = m_xml.name();
    if (tag == u"text") el->kind = TReportItem::Kind::Text;
    else if (tag == u"picture") el->kind = TReportItem::Kind::Picture;
    else if (tag == u"line") el->kind = TReportItem::Kind::Line;
    else if (tag == u"chart") el->kind = TReportItem::Kind::Chart;
    else return fail(QStringLiteral("unknown element <%1> in a band").arg(tag.toString()));
    TResult e;
    // A missing left or top gives 0, a missing width 20 and a missing height 5.
    double l, t, w, h;
    if (!number("left", 0, &l, &e) || !number("top", 0, &t, &e) || !number("width", 20, &w, &e) ||
        !number("height", 5, &h, &e))
      return e;
    el->rect = QRectF(l, t, w, h);
    TReportStyle& s = el->style;
    // Font family and size start from the style's defaults and are replaced only when given.
    s.fontFamily = attr("font", s.fontFamily);
    if (!number("size", s.fontSize, &s.fontSize, &e)) return e;
    s.bold = flag("bold");
    s.italic = flag("italic");
    s.wrap = flag("wrap");
    const QString color = attr("color"), back = attr("background");
    if (!color.isEmpty()) {
      // A colour the parser cannot read fails the template rather than falling back to a default.
      s.color = QColor::fromString(color);
      if (!s.color.isValid()) return fail(QStringLiteral("unknown colour \"%1\"").arg(color));
    }
    if (!back.isEmpty()) {
      s.background = QColor::fromString(back);
      if (!s.background.isValid()) return fail(QStringLiteral("unknown colour \"%1\"").arg(back));
    }
    const QString align = attr("align", QStringLiteral("left"));
    // Every alignment centres vertically; the attribute chooses only the horizontal part.
    if (align == u"left") s.align = Qt::AlignLeft | Qt::AlignVCenter;
    else if (align == u"center") s.align = Qt::AlignHCenter | Qt::AlignVCenter;
    else if (align == u"right") s.align = Qt::AlignRight | Qt::AlignVCenter;
    else return fail(QStringLiteral("align must be left, center or right"));
    const QString border = attr("border");
    // Sides combine as bits, left 1, top 2, right 4 and bottom 8, so "left, bottom" gives 9 and
    // all gives 15.
    for (const QString& side : border.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      const QString b = side.trimmed();
      if (b == u"all") s.border |= 15;
      else if (b == u"left") s.border |= 1;
      else if (b == u"top") s.border |= 2;
      else if (b == u"right") s.border |= 4;
      else if (b == u"bottom") s.border |= 8;
      else return fail(QStringLiteral("unknown border side \"%1\"").arg(b));
    }
    el->format = attr("format");
    el->colorIf = attr("colorIf");
    el->backgroundIf = attr("backgroundIf");
    if (el->kind == TReportItem::Kind::Chart) {
      el->query = attr("query");
      el->chartType = attr("type", QStringLiteral("bar"));
      el->category = attr("category");
      // Value names come from a comma list, trimmed and with empty entries dropped: "a, ,b" gives
      // a and b.
      el->values = attr("values").split(QLatin1Char(','), Qt::SkipEmptyParts);
      for (QString& v : el->values) v = v.trimmed();
      el->title = attr("title");
      if (el->query.isEmpty() || el->category.isEmpty() || el->values.isEmpty())
        return fail(QStringLiteral("a chart needs query, category and values"));
      if (el->chartType != u"bar" && el->chartType != u"line" && el->chartType != u"pie")
        return fail(QStringLiteral("chart type must be bar, line or pie"));
      // Charts, pictures and lines skip any content; only text elements read their content as the
      // element's text.
      m_xml.skipCurrentElement();
      return {};
    }
    if (el->kind == TReportItem::Kind::Picture) {
      el->text = attr("file");
      if (el->text.isEmpty()) return fail(QStringLiteral("a picture needs file=\"...\""));
      m_xml.skipCurrentElement();
      return {};
    }
    if (el->kind == TReportItem::Kind::Line) {
      m_xml.skipCurrentElement();
      return {};
    }
    // A text element must hold plain text; a child element inside it is an error.
    return text(&el->text, &e) ? TResult() : e;
  }

  // What needs the whole template: names that refer to other parts.
  TResult check() const {
    QHash<QString, int> groupIndex;
    // Group names are indexed once, so each band and aggregate is checked with a single lookup.
    for (int i = 0; i < m_out->groups.size(); ++i) groupIndex.insert(m_out->groups[i].name, i);
    int dataBands = 0;
    for (const auto& b : m_out->bands) {
      if (!b.group.isEmpty() && !groupIndex.contains(b.group))
        return fail(QStringLiteral("unknown group \"%1\"").arg(b.group), b.line);
      if (b.kind == TBandKind::Data) {
        ++dataBands;
        if (!m_out->findQuery(b.query)) return fail(QStringLiteral("unknown query \"%1\"").arg(b.query), b.line);
      }
      for (const auto& el : b.elements)
        if (el.kind == TReportItem::Kind::Chart && !m_out->findQuery(el.query))
          return fail(QStringLiteral("unknown query \"%1\"").arg(el.query), el.line);
    }
    // The error points at the last band, since the count is known only after all bands are seen.
    if (dataBands > 1) return fail(QStringLiteral("a template has one data band"), m_out->bands.last().line);
    if (!m_out->groups.isEmpty() && dataBands == 0)
      return fail(QStringLiteral("groups need a data band"), m_out->groups.first().line);
    for (const auto& a : m_out->aggregates)
      if (!a.reset.isEmpty() && !groupIndex.contains(a.reset))
        return fail(QStringLiteral("unknown group \"%1\"").arg(a.reset), a.line);
    return {};
  }

  QXmlStreamReader m_xml;
  QString m_name;
  TReportTemplate* m_out;
};

}  // namespace

QString BandKindName(TBandKind kind) {
  // Gives an empty string for a kind that is not in the table.
  for (const auto& n : kBandNames)
    if (n.kind == kind) return QLatin1String(n.name);
  return QString();
}

QSizeF TReportPageSetup::sizeMm() const {
  // Sizes are in millimetres, portrait. Any size other than A3 or A5 gives A4, and landscape swaps
  // the sides, so A5 landscape is 210 by 148.
  QSizeF s(210, 297);
  if (size == u"A3") s = QSizeF(297, 420);
  else if (size == u"A5") s = QSizeF(148, 210);
  return landscape ? s.transposed() : s;
}

TResult TReportTemplate::load(const QString& path, TReportTemplate* out) {
  // The name drops only the last suffix: sales.report.xml gives sales.report. The bytes are read
  // as UTF-8, and path is set even when parsing fails.
  const QString name = QFileInfo(path).completeBaseName();
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return TResult::Fail(name, QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
  const QByteArray bytes = f.readAll();
  const TResult r = parse(QString::fromUtf8(bytes), name, out);
  out->path = path;
  return r;
}

TResult TReportTemplate::parse(const QString& text, const QString& name, TReportTemplate* out) {
  *out = TReportTemplate();
  out->name = name;
  Parser p(text, name, out);
  return p.run();
}

const TReportVariableSpec* TReportTemplate::findVariable(const QString& n) const {
  for (const auto& v : variables)
    if (v.name.compare(n, Qt::CaseInsensitive) == 0) return &v;
  return nullptr;
}
TReportVariableSpec* TReportTemplate::findVariable(const QString& n) {
  // The non-const overload reuses the const search and only removes const from its result.
  return const_cast<TReportVariableSpec*>(std::as_const(*this).findVariable(n));
}
const TReportQuerySpec* TReportTemplate::findQuery(const QString& n) const {
  for (const auto& q : queries)
    if (q.name.compare(n, Qt::CaseInsensitive) == 0) return &q;
  return nullptr;
}
TReportQuerySpec* TReportTemplate::findQuery(const QString& n) {
  return const_cast<TReportQuerySpec*>(std::as_const(*this).findQuery(n));
}

const TReportBandSpec* TReportTemplate::band(TBandKind kind, const QString& group) const {
  // Bands are matched by kind and by group name with case, and the first match wins; bands outside
  // any group are found with an empty group.
  for (const auto& b : bands)
    if (b.kind == kind && b.group == group) return &b;
  return nullptr;
}

bool TReportTemplate::usesTotalPages() const {
  // TotalPages is searched for as a whole word in element texts only: TotalPagesX does not count,
  // [TotalPages+1] does, and attributes such as printIf are not searched.
  static const QRegularExpression re(QStringLiteral("\\bTotalPages\\b"));
  for (const auto& b : bands)
    for (const auto& el : b.elements)
      if (el.text.contains(re)) return true;
  return false;
}
