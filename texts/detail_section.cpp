/*
 * Builds one hash from the string hashes of a row or section, feeding each through the same mixing
 * step.
 */
#include "texts/detail_section.h"

#include <functional>

namespace detail_section_detail {
void combine(size_t& seed, size_t value) {
  // The shifts mix in the seed so far, so the same strings in another order normally give a
  // different hash.
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
}  // namespace detail_section_detail

size_t qelHash(const QelDetailRow& row) {
  size_t seed = 0;
  detail_section_detail::combine(seed, std::hash<std::string>{}(row.label));
  detail_section_detail::combine(seed, std::hash<std::string>{}(row.value));
  return seed;
}

size_t qelHash(const QelDetailSection& section) {
  size_t seed = 0;
  detail_section_detail::combine(seed, std::hash<std::string>{}(section.title));
  detail_section_detail::combine(seed, section.rows.size());
  for (const auto& row : section.rows) {
    detail_section_detail::combine(seed, std::hash<std::string>{}(row.label));
    detail_section_detail::combine(seed, std::hash<std::string>{}(row.value));
  }
  return seed;
}
