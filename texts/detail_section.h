#pragma once
// What every detail view shows about a tracked thing: titled groups of label/value lines. A
// section is identified by its title and a row by its label, so builders keep both distinct
// within one list.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct QelDetailRow {
  std::string label;
  std::string value;

  friend bool operator==(const QelDetailRow&, const QelDetailRow&) = default;
};

struct QelDetailSection {
  std::string title;
  std::vector<QelDetailRow> rows;

  friend bool operator==(const QelDetailSection&, const QelDetailSection&) = default;
};

// Hashes over every field in declaration order (a section: its title, the row count, then each
// row's label and value), so equal values hash alike.
size_t qelHash(const QelDetailRow& row);
size_t qelHash(const QelDetailSection& section);

// Adds a row only when the value is present and not empty; a value of blanks counts as present.
inline void appendDetailRow(std::vector<QelDetailRow>& rows, std::string_view label,
                            const std::optional<std::string>& value) {
  if (!value || value->empty()) return;
  rows.push_back({std::string(label), *value});
}
