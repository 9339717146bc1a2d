// The symbol index and the device table read from arbitrary bytes: reading never crashes, and a
// table that reads answers look-ups (the first bytes of the input serve as the looked-up texts).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/aprs/device_table.h"
#include "model/aprs/symbol.h"
#include "model/aprs/symbol_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string_view probe = text.substr(0, 10);

  if (const auto index = QelAprsSymbolIndex::parse(text)) {
    for (const auto& [key, value] : index->destinationCodes()) {
      const std::string destination = "SPC" + key + "Z";
      if (const auto symbol = QelAprsSymbol::fromDestination(destination, false, *index)) {
        if (symbol->table.empty() || symbol->code.empty()) __builtin_trap();
        (void)symbol->symbolDescription(*index);
      }
    }
    (void)QelAprsSymbol::fromDestination(probe, false, *index);
  }

  if (const auto table = QelAprsDevices::parse(text)) {
    for (const auto& entry : table->tocalls()) {
      // Every pattern without wildcards identifies (a device for) itself.
      if (QelAprsDevices::literalCount(entry.pattern) == entry.pattern.size() &&
          !table->deviceForTocall(entry.pattern))
        __builtin_trap();
    }
    (void)table->deviceForTocall(probe);
    const auto byteAt = [&](size_t i) -> std::optional<uint8_t> {
      if (i < size) return data[i];
      return std::nullopt;
    };
    for (uint8_t type : {uint8_t('`'), uint8_t('\''), uint8_t('>'), uint8_t(']')})
      if (const auto found = table->deviceForMicE(type, byteAt(0), byteAt(1)))
        if (!found->device || found->suffixLength < 0 || found->suffixLength > 2) __builtin_trap();
  }

  if (size > 0) {
    const size_t split = data[0] % size;
    (void)QelAprsDevices::matches(text.substr(1, split), text.substr(std::min(size, split + 1)));
  }
  return 0;
}
