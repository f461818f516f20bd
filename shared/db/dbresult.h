#pragma once
#include <QByteArray>
#include <QStringList>
#include <optional>
#include <vector>

// The rows of one executed statement, fetched whole. Values are the server's text forms
// (UTF-8), std::nullopt for NULL.
struct TDBResult {
  QStringList columns;
  std::vector<std::vector<std::optional<QByteArray>>> rows;
  int columnIndex(const QString& name) const;  // case-insensitive; -1 when missing
};
