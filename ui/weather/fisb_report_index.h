#pragma once
// Which reports of the stations' current report lists the store holds, answered from an index
// rather than by scanning every product for every list entry (a busy store has thousands of
// products and hundreds of lists of hundreds of entries, and the Weather panel asks each second).
//
// A product's report is named by its text record's number and year, else by its first graphic
// record's; a product with neither is on no list. A list entry matches a product of the list's
// product identifier with the entry's number and year-or-month.
//
// Built over one store copy, which must outlive it; not thread-safe (a list's entries are sorted
// the first time it is asked about).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/records/fisb_store.h"

class QelFisbReportIndex {
 public:
  struct Report {
    int number = 0;
    int year = 0;
  };

  explicit QelFisbReportIndex(const QelFisbStore& store);

  static std::optional<Report> reportOf(const QelFisbProduct& product);

  // Whether the product is on its station's list: none without a list, false when the product
  // names no report.
  std::optional<bool> listed(const QelFisbProduct& product) const;
  // The report lists of a station, in list-id order.
  const std::vector<const QelFisbReportList*>& reportLists(uint64_t stationId) const;
  // Per report list of the station, by list id: how many of its entries the store holds.
  std::map<std::string, int64_t> reportsHeard(uint64_t stationId) const;

 private:
  struct Key {
    int productId;
    int number;
    int year;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const noexcept {
      uint64_t h = uint64_t(uint32_t(key.productId));
      h = h * 0x9E3779B97F4A7C15ull ^ uint32_t(key.number);
      h = h * 0x9E3779B97F4A7C15ull ^ uint32_t(key.year);
      return size_t(h ^ (h >> 29));
    }
  };

  const QelFisbStore& store_;
  std::unordered_set<Key, KeyHash> reports_;
  std::unordered_map<uint64_t, std::vector<const QelFisbReportList*>> listsByStation_;
  // A list's entries as sorted (year, number) pairs, made on first use.
  mutable std::unordered_map<const QelFisbReportList*, std::vector<uint64_t>> sortedEntries_;
};
