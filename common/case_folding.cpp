/*
 * Lowers ASCII text directly and gives other text the full case mapping, with ASCII lowering as
 * the fallback.
 */
#include "common/case_folding.h"

#include <utility>

#include "common/text.h"

std::string qelCaseFolded(std::string_view text) {
  bool ascii = true;
  for (const char c : text) ascii &= static_cast<unsigned char>(c) < 0x80;
  if (ascii) return qelAsciiLower(text);
  if (auto folded = qelFullCaseMapped(text, QelFullCaseMapping::fold)) return std::move(*folded);
  return qelAsciiLower(text);
}
