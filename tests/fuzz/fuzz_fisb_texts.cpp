// Reads arbitrary text with every FIS-B report parser. Nothing may crash or throw, and what a
// parser gives back must begin as its kind requires.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "feeds/uat/decoders/fisb_text_decoder.h"

namespace fuzz_fisb_texts_detail {

// Hands one input to each parser in turn, with a fixed reference time so that a failing input can
// be replayed. A parser may turn the text down by giving nothing; only results are checked, and a
// false condition aborts the process. Nothing is caught, so an escaping exception also ends the
// run.
void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace fuzz_fisb_texts_detail

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz_fisb_texts_detail::check;
  using T = QelFisbTextDecoder;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const QelDate reference = QelDate::fromUnixSeconds(1715536800);
  (void)T::kindFromHeader(text);
  if (const auto metar = T::parseMetar(text, reference)) check(metar->type == "METAR" || metar->type == "SPECI");
  if (const auto taf = T::parseTaf(text, reference)) check(taf->type.substr(0, 3) == "TAF");
  if (const auto pirep = T::parsePirep(text, reference)) check(!pirep->timeText || pirep->timeText->size() <= 6);
  // Hours run from 0 to 24 inclusive: a first byte of 24 stays 24, and 25 wraps to 0. Empty input
  // has no byte to read and takes 0.
  const int issueHour = size > 0 ? data[0] % 25 : 0;
  if (const auto winds = T::parseWindsAloft(text, issueHour, reference)) check(winds->validText.size() <= 6);
  if (const auto notam = T::parseNotam(text)) check(!notam->isPermanent || !notam->end);
  (void)T::parseSua(text);
  if (const auto outage = T::parseUnavailable(text, reference)) check(outage->text == text);
  (void)T::parseAdvisory(text, reference);
  (void)T::parseTenDigitTime(text);
  (void)T::parseGroupTime(text, reference);
  return 0;
}
