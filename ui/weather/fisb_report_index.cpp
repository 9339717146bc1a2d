/*
 * Indexes a store of products and station report lists once, at construction, then answers
 * membership questions in both directions: whether a product is on its list, and how many of a
 * list's entries are held. The first searches a sorted copy of the list, the second a hash set of
 * the products' reports. Lists are kept as pointers into the store, and nothing here is refreshed
 * if the store changes.
 */
#include "ui/weather/fisb_report_index.h"

#include <algorithm>

namespace fisb_report_index_detail {

// The year fills the upper half, so values sort by year, then number: year 2, number 5 gives 2 *
// 2^32 + 5. Going through 32 bits unsigned keeps a negative number from spilling its sign into the
// year.
uint64_t pack(int year, int number) { return (uint64_t(uint32_t(year)) << 32) | uint32_t(number); }

}  // namespace fisb_report_index_detail

QelFisbReportIndex::QelFisbReportIndex(const QelFisbStore& store) : store_(store) {
  reports_.reserve(store.products->size());
  for (const auto& [id, product] : *store.products)
    if (const auto report = reportOf(*product)) reports_.insert({product->productId, report->number, report->year});
  for (const auto& [id, list] : *store.reportLists) listsByStation_[list.stationId].push_back(&list);
}

std::optional<QelFisbReportIndex::Report> QelFisbReportIndex::reportOf(const QelFisbProduct& product) {
  if (product.textRecord) return Report{product.textRecord->reportNumber, product.textRecord->reportYear};
  if (!product.graphics.empty()) return Report{product.graphics.front().reportNumber, product.graphics.front().reportYear};
  return std::nullopt;
}

std::optional<bool> QelFisbReportIndex::listed(const QelFisbProduct& product) const {
  const QelFisbReportList* list = store_.reportList(product);
  if (!list) return std::nullopt;
  const auto report = reportOf(product);
  if (!report) return false;
  // An insertion means the list is asked about for the first time. An empty list is remembered as
  // well.
  auto [found, made] = sortedEntries_.try_emplace(list);
  std::vector<uint64_t>& entries = found->second;
  if (made) {
    entries.reserve(list->list.reports.size());
    for (const auto& entry : list->list.reports)
      entries.push_back(fisb_report_index_detail::pack(entry.yearOrMonth, entry.number));
    std::sort(entries.begin(), entries.end());
  }
  return std::binary_search(entries.begin(), entries.end(), fisb_report_index_detail::pack(report->year, report->number));
}

const std::vector<const QelFisbReportList*>& QelFisbReportIndex::reportLists(uint64_t stationId) const {
  // Static, because the caller gets a reference that must stay valid for an unknown station.
  static const std::vector<const QelFisbReportList*> none;
  const auto found = listsByStation_.find(stationId);
  return found == listsByStation_.end() ? none : found->second;
}

std::map<std::string, int64_t> QelFisbReportIndex::reportsHeard(uint64_t stationId) const {
  std::map<std::string, int64_t> heard;
  for (const QelFisbReportList* list : reportLists(stationId)) {
    int64_t count = 0;
    // Counts entries, not distinct reports: an entry listed twice and held counts 2.
    for (const auto& entry : list->list.reports)
      if (reports_.contains({list->list.productId, entry.number, entry.yearOrMonth})) ++count;
    // A list with nothing held still gets its entry, with 0.
    heard.emplace(list->id, count);
  }
  return heard;
}
