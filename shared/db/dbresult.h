#pragma once
#include <QByteArray>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// One row: the server's text forms (UTF-8), std::nullopt for NULL.
using TDBRow = std::vector<std::optional<QByteArray>>;

// The rows of one executed statement, fetched whole. Values are the server's text forms
// (UTF-8), std::nullopt for NULL.
struct TDBResult {
  QStringList columns;
  std::vector<TDBRow> rows;
  int columnIndex(const QString& name) const;  // case-insensitive; -1 when missing
};

// Takes the rows of a statement one at a time as the server sends them: the column names first,
// then each row (valid only during the call). A row handler returning false stops the reading.
struct TDBRowReceiver {
  std::function<void(const QStringList& columns)> columns;
  std::function<bool(const TDBRow& row)> row;
};
