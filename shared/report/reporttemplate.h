#pragma once
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>

#include "shared/report/reportpage.h"
#include "shared/result/result.h"

// A report template of our own format (docs/report-templates.md): an XML file with the page
// setup, variables, named queries, groups, aggregates and bands. Every part remembers the line
// it was written on, so that an error names the template and the line.

enum class TBandKind { Title, PageHeader, ColumnHeader, GroupHeader, Data, GroupFooter, Summary, PageFooter, NoData };
QString BandKindName(TBandKind kind);

struct TReportElementSpec {
  TReportItem::Kind kind = TReportItem::Kind::Text;
  int line = 0;
  QRectF rect;          // within the band, millimetres
  QString text;         // Text: literal text with [expression] parts; Picture: the file
  QString format;       // date or number format applied to each [expression]
  TReportStyle style;
  QString colorIf;      // expressions giving a colour name, or "" for the element's own colour
  QString backgroundIf;
  // Chart
  QString query;
  QString chartType;
  QString category;
  QStringList values;
  QString title;
};

struct TReportBandSpec {
  TBandKind kind = TBandKind::Data;
  int line = 0;
  double height = 6;
  QString group;        // group bands: the group's name
  QString query;        // data band: the query it runs over
  QString printIf;      // expression; the band is left out when it is false
  bool newPage = false; // group header: the group starts on a new page
  QVector<TReportElementSpec> elements;
};

struct TReportVariableSpec {
  int line = 0;
  QString name;
  QString type;   // text, integer, number, datetime, date
  QString value;  // default, as written
};

struct TReportQuerySpec {
  int line = 0;
  QString name;
  QString database;  // "main" or "second"
  QString sql;
};

struct TReportGroupSpec {
  int line = 0;
  QString name;
  QString key;  // expression; a new group starts when its value changes
};

struct TReportAggregateSpec {
  int line = 0;
  QString name;
  QString function;  // sum, count, avg, min, max
  QString expression;
  QString reset;     // group name, or empty for the whole report
};

struct TReportPageSetup {
  QString size = QStringLiteral("A4");  // A4, A3, A5
  bool landscape = false;
  double left = 10, top = 10, right = 10, bottom = 10;  // margins
  QSizeF sizeMm() const;
};

class TReportTemplate {
 public:
  // Reads a template; a failure names the template and line ("<name>:<line>: ...").
  static TResult load(const QString& path, TReportTemplate* out);
  static TResult parse(const QString& text, const QString& name, TReportTemplate* out);

  QString name;  // file name without folder and extension
  QString path;  // file it came from (pictures are found beside it)
  TReportPageSetup page;
  QVector<TReportVariableSpec> variables;
  QVector<TReportQuerySpec> queries;
  QVector<TReportGroupSpec> groups;  // outermost first
  QVector<TReportAggregateSpec> aggregates;
  QVector<TReportBandSpec> bands;

  bool declares(const QString& variable) const { return findVariable(variable) != nullptr; }
  const TReportVariableSpec* findVariable(const QString& name) const;
  TReportVariableSpec* findVariable(const QString& name);
  const TReportQuerySpec* findQuery(const QString& name) const;
  TReportQuerySpec* findQuery(const QString& name);
  const TReportBandSpec* band(TBandKind kind, const QString& group = QString()) const;
  // True when some text uses TotalPages (the engine then counts the pages first).
  bool usesTotalPages() const;
};

// The file extension of our templates, where the old engines looked for ".frf" and ".fr3".
inline constexpr char kReportExtension[] = ".tbr";
