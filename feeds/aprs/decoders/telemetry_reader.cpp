/*
 * Decodes telemetry values, sent as text or as base-91 pairs, and the definition messages that
 * name and scale them. decodeTelemetry writes its record into the draft, while the other two
 * functions return theirs to the caller. Text is split as views and copied only when stored, so
 * the source text must live until the function ends.
 */
#include "feeds/aprs/decoders/telemetry_reader.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/text.h"

namespace telemetry_reader_detail {

using namespace QelAprsDecoder;

// The first fields of a text split at every ",", empty pieces kept, each trimmed of blanks; and
// where the rest begins when there are more.
struct Fields {
  static constexpr size_t kKept = 15;  // five equations of three coefficients at most
  std::array<std::string_view, kKept> field;
  size_t count = 0;
  std::optional<std::string_view> more;  // the text after the last kept field's ","

  // There is always at least one field, since empty text gives one empty piece; the "BITS." branch
  // relies on this when it reads field 0.
  explicit Fields(std::string_view text) {
    for (;;) {
      const size_t comma = text.find(',');
      field[count++] = trimBlanks(text.substr(0, comma));
      if (comma == std::string_view::npos) return;
      text.remove_prefix(comma + 1);
      // Reached only when a comma follows the fifteenth field, so `more` can be present and yet
      // empty.
      if (count == kKept) {
        more = text;
        return;
      }
    }
  }
};

// The byte length of the first `count` characters (UTF-8 scalars) of the text, and how many
// there were.
std::pair<size_t, size_t> leadingCharacters(std::string_view text, size_t count) {
  size_t at = 0, seen = 0;
  while (at < text.size() && seen < count) {
    // Bytes of the form 10xxxxxx continue a character and are taken along with it, so a two-byte
    // letter counts once and is never cut in half.
    ++at;
    while (at < text.size() && (uint8_t(text[at]) & 0xC0) == 0x80) ++at;
    ++seen;
  }
  return {at, seen};
}

std::optional<std::string> nonEmpty(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

}  // namespace telemetry_reader_detail

namespace QelAprsDecoder {

void decodeTelemetry(Bytes info, Draft& draft) {
  namespace d = telemetry_reader_detail;
  draft.kind = QelAprsPacket::Kind::telemetry;
  QelTelemetry telemetry;
  telemetry.isBase91 = false;
  telemetry.received = draft.station.received;

  // The view may point into this string, so it has to stay alive as long as `text` is used.
  std::string storage;
  const std::string_view text = escapedView(tail(info, 2), storage);
  std::string_view rest;
  if (text.starts_with("MIC")) {
    telemetry.sequenceText = "MIC";
    rest = text.substr(3);
    // The comma after "MIC" is optional: "MIC,199" and "MIC199" both begin with the value 199.
    // This form has no numeric sequence.
    if (rest.starts_with(',')) rest.remove_prefix(1);
  } else {
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) {
      draft.isInvalid = true;
      return;
    }
    const std::string_view sequence = trimBlanks(text.substr(0, comma));
    telemetry.sequenceText = std::string(sequence);
    telemetry.sequence = qelParseInt64(sequence);
    rest = text.substr(comma + 1);
  }

  // At most six fields: the sixth keeps any further commas.
  std::string_view fields[6];
  size_t count = 0;
  for (;;) {
    const size_t comma = count < 5 ? rest.find(',') : std::string_view::npos;
    fields[count++] = rest.substr(0, comma);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  telemetry.analog.reserve(count < 5 ? count : 5);
  // An unreadable value still takes a slot, so later channels keep their numbers.
  for (size_t i = 0; i < count && i < 5; ++i)
    telemetry.analog.push_back(numberValue(trimBlanks(fields[i])));
  if (count == 6) {
    const std::string_view sixth = fields[5];
    const auto [length, characters] = d::leadingCharacters(sixth, 8);
    // Eight characters in exactly eight bytes means none is multi-byte, which makes the byte
    // indexes below valid. "10110000Hi, all" gives eight bits and the comment "Hi, all"; with
    // fewer than eight bits the whole field becomes the comment.
    bool bits = characters == 8 && length == 8;
    for (size_t i = 0; bits && i < 8; ++i) bits = sixth[i] == '0' || sixth[i] == '1';
    if (bits) {
      std::vector<bool> digital(8);
      for (size_t i = 0; i < 8; ++i) digital[i] = sixth[i] == '1';
      telemetry.digital = std::move(digital);
      telemetry.comment = d::nonEmpty(trimBlanks(sixth.substr(8)));
    } else {
      telemetry.comment = d::nonEmpty(trimBlanks(sixth));
    }
  }
  draft.station.telemetry = std::move(telemetry);
}

QelTelemetryDefinition decodeTelemetryDefinition(std::string_view prefix, std::string_view body,
                                                 QelDate received) {
  namespace d = telemetry_reader_detail;
  // A prefix that matches none of the four branches returns this empty definition.
  QelTelemetryDefinition definition;
  const d::Fields fields(body);
  const auto names = [&] {
    // Thirteen names cover five analog and eight digital channels; further ones are dropped.
    const size_t count = std::min<size_t>(fields.count, 13);
    return std::vector<std::string>(fields.field.begin(), fields.field.begin() + ptrdiff_t(count));
  };
  if (prefix == "PARM.") {
    definition.names = names();
    definition.namesReceived = received;
  } else if (prefix == "UNIT.") {
    definition.units = names();
    definition.unitsReceived = received;
  } else if (prefix == "EQNS.") {
    std::vector<QelTelemetryDefinition::Equation> equations;
    // Rounds up, so an incomplete last group still makes an equation: four fields give two groups,
    // the second being its own first coefficient, then 1 and 0.
    const size_t groups = (fields.count + 2) / 3;
    equations.reserve(groups);
    // The defaults 0, 1 and 0 leave a raw value unchanged, and they also replace a coefficient
    // that cannot be read.
    const auto coefficient = [&](size_t i, double otherwise) {
      if (i >= fields.count) return otherwise;
      return numberValue(fields.field[i]).value_or(otherwise);
    };
    for (size_t group = 0; group < groups; ++group)
      equations.push_back({coefficient(group * 3, 0), coefficient(group * 3 + 1, 1),
                           coefficient(group * 3 + 2, 0)});
    definition.equations = std::move(equations);
    definition.equationsReceived = received;
  } else if (prefix == "BITS.") {
    std::vector<bool> sense;
    const std::string_view first = fields.field[0];
    size_t at = 0;
    // Steps by character, so a multi-byte one fills a single place and counts as false. Fewer than
    // eight characters give a shorter list.
    while (at < first.size() && sense.size() < 8) {
      sense.push_back(first[at] == '1');
      ++at;
      while (at < first.size() && (uint8_t(first[at]) & 0xC0) == 0x80) ++at;
    }
    definition.bitSense = std::move(sense);
    // The further fields, each without its blanks, joined again by ",".
    std::string project;
    for (size_t i = 1; i < fields.count; ++i) {
      if (i > 1) project += ',';
      project += fields.field[i];
    }
    // `more` exists only after fifteen full fields, so the project already has text and each
    // further piece needs its comma first.
    if (fields.more) {
      std::string_view rest = *fields.more;
      for (;;) {
        const size_t comma = rest.find(',');
        project += ',';
        project += trimBlanks(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
      }
    }
    const std::string_view kept = trimBlanks(project);
    // `kept` views `project`, so the string is moved only when trimming removed nothing; otherwise
    // the trimmed part is copied.
    if (!kept.empty())
      definition.project = kept.size() == project.size() ? std::move(project) : std::string(kept);
    definition.bitsReceived = received;
  }
  return definition;
}

std::optional<QelTelemetry> decodeBase91Telemetry(Bytes characters,
                                                  std::optional<QelDate> received) {
  const size_t n = characters.size();
  // Two to seven pairs: a sequence, one to five analog values and, only as the seventh, the
  // digital bits.
  if (n % 2 != 0 || n < 4 || n > 14) return std::nullopt;
  int64_t values[7];
  for (size_t i = 0; i < n; i += 2) {
    const uint8_t c1 = characters[i], c2 = characters[i + 1];
    if (c1 < 33 || c1 > 123 || c2 < 33 || c2 > 123) return std::nullopt;
    // "#$" gives 2 * 91 + 3 = 185; the largest pair gives 8280.
    values[i / 2] = int64_t(c1 - 33) * 91 + (c2 - 33);
  }
  const size_t count = n / 2;
  QelTelemetry telemetry;
  telemetry.sequence = values[0];
  telemetry.sequenceText = std::to_string(values[0]);
  telemetry.isBase91 = true;
  telemetry.received = received;
  telemetry.analog.reserve(std::min<size_t>(count, 6) - 1);
  for (size_t i = 1; i < count && i < 6; ++i) telemetry.analog.push_back(double(values[i]));
  if (count == 7) {
    std::vector<bool> digital(8);
    // The lowest bit comes first: 5 gives true, false, true and then five times false. Bits above
    // the eighth are ignored.
    for (size_t bit = 0; bit < 8; ++bit) digital[bit] = ((values[6] >> bit) & 1) != 0;
    telemetry.digital = std::move(digital);
  }
  return telemetry;
}

}  // namespace QelAprsDecoder
