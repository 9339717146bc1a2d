/*
 * Splits one sentence into its fields after verifying the checksum, and refuses it at the first
 * rule it breaks. The ranges enforced here are what the assembler relies on when it counts parts.
 */
#include "feeds/ais/decoders/ais_sentence.h"

#include <array>
#include <charconv>
#include <cstdint>

namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The whole field must be a number that fits an int, so "2x" and an empty field are refused. A
// minus sign is accepted, which is why callers check the range.
std::optional<int> decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::string> unlessEmpty(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

}  // namespace

std::optional<QelAisSentence> QelAisSentence::parse(std::string_view line) {
  if (line.empty() || line.front() != '!') return std::nullopt;
  std::string_view body = line.substr(1);
  if (const size_t star = line.rfind('*'); star != std::string_view::npos) {
    if (line.size() - star - 1 < 2) return std::nullopt;
    const int high = hexValue(line[star + 1]);
    const int low = hexValue(line[star + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    body = line.substr(1, star - 1);
    // The checksum is the XOR of the characters between "!" and "*", both excluded. Digits "5C"
    // stand for 5 * 16 + 12 = 92.
    uint8_t sum = 0;
    for (const char c : body) sum ^= static_cast<uint8_t>(c);
    if (sum != high * 16 + low) return std::nullopt;
  }

  // Only the first seven fields matter; later ones are ignored.
  std::array<std::string_view, 7> fields;
  size_t count = 0;
  size_t begin = 0;
  while (count < fields.size()) {
    const size_t comma = body.find(',', begin);
    fields[count++] = body.substr(begin, comma == std::string_view::npos ? std::string_view::npos : comma - begin);
    if (comma == std::string_view::npos) break;
    begin = comma + 1;
  }
  // Six fields suffice, as the seventh, the fill bits, may be missing.
  if (count < 6) return std::nullopt;

  const std::string_view address = fields[0];
  if (address.size() != 5) return std::nullopt;
  const std::string_view kind = address.substr(2);
  if (kind != "VDM" && kind != "VDO") return std::nullopt;

  QelAisSentence sentence;
  const auto total = decimal(fields[1]);
  if (!total || *total < 1 || *total > 9) return std::nullopt;
  const auto number = decimal(fields[2]);
  // With this limit, as many distinct part numbers as the total means that no part is missing.
  if (!number || *number < 1 || *number > *total) return std::nullopt;
  if (fields[5].empty()) return std::nullopt;
  sentence.fragmentCount = *total;
  sentence.fragmentNumber = *number;
  sentence.sequenceId = unlessEmpty(fields[3]);
  sentence.channel = unlessEmpty(fields[4]);
  sentence.payload = std::string(fields[5]);
  // A number out of range, such as 9, is kept here and makes payloadBits refuse the message later.
  if (count == 7) sentence.fillBits = decimal(fields[6]).value_or(0);
  sentence.isOwnShip = kind == "VDO";
  return sentence;
}
