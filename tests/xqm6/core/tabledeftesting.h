#pragma once
#include <gtest/gtest.h>

#include <QStringList>

#include "tests/support/resultcheck.h"
#include "xqm6/core/tabledef.h"

// Definition lines for the tests of definition files and of the statements built from them.

// Twenty fields between 21 bars.
inline QString colLine(const QStringList& fields) {
  QStringList f = fields;
  while (f.size() < 20) f << QString();
  return QStringLiteral("|") + f.join(QLatin1Char('|')) + QStringLiteral("|");
}

inline TTableDef parse(const QStringList& lines) {
  TTableDef d;
  EXPECT_TRUE(Succeeded(ParseTableDef(lines, &d)));
  return d;
}

