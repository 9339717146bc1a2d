// Feeds arbitrary text to an AIS assembler line by line, and each line to the sentence parser and
// the de-armouring. Nothing may crash; a decoded message must have a type in 1...27, an MMSI of at
// least nine digits and its own raw lines, and a bit array must be six bits per payload byte less
// the fill bits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>

#include "feeds/ais/decoders/ais_assembler.h"
#include "feeds/ais/decoders/ais_sentence.h"

namespace fuzz_ais_sentence_detail {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace fuzz_ais_sentence_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_ais_sentence_detail::check;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  QelAisAssembler assembler;
  QelDate now = QelDate::fromUnixSeconds(1700000000);
  while (!input.empty()) {
    const size_t end = input.find('\n');
    const std::string_view line = input.substr(0, end);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    now = now + 10;
    if (const auto sentence = QelAisSentence::parse(line)) {
      check(sentence->fragmentNumber >= 1 && sentence->fragmentNumber <= sentence->fragmentCount);
      check(sentence->fragmentCount <= 9 && !sentence->payload.empty());
      if (const auto bits = QelAisAssembler::payloadBits(sentence->payload, sentence->fillBits))
        check(bits->size() == sentence->payload.size() * 6 - static_cast<size_t>(sentence->fillBits));
    }
    const auto result = assembler.process(line, now);
    if (const auto* message = std::get_if<QelAisMessage>(&result)) {
      check(message->type >= 1 && message->type <= 27);
      check(message->mmsi.size() >= 9);
      check(!assembler.lastSentences().empty());
      check(message->vessel.messageCounts.size() == 1);
    }
    check(assembler.pendingCount() <= 10 + size);
  }
  return 0;
}
