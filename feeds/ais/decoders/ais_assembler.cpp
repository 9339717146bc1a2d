/*
 * Filters, parses and joins received lines, then hands the joined payload to the message decoder.
 * A one-part sentence goes straight to decoding and leaves pending_ alone; a part of a longer
 * message is stored under its sequence identifier until the set is complete. Both paths end in the
 * private decode(), which replaces the stored lines only when a message results, so
 * lastSentences() belongs to the latest success and not to the latest line.
 */
#include "feeds/ais/decoders/ais_assembler.h"

#include <iterator>

#include "feeds/ais/decoders/ais_sentence.h"

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::vector<uint8_t>> QelAisAssembler::payloadBits(std::string_view payload, int fillBits) {
  std::vector<uint8_t> bits;
  bits.reserve(payload.size() * 6);
  for (const char c : payload) {
    const int byte = static_cast<unsigned char>(c);
    // The alphabet has a gap, hence two offsets: "W" (87) gives 39 and "`" (96) gives 40, up to
    // "w" (119) for 63.
    const int value = byte < 89 ? byte - 48 : byte - 56;
    if (value < 0 || value > 63) return std::nullopt;
    for (int shift = 5; shift >= 0; --shift) bits.push_back(static_cast<uint8_t>((value >> shift) & 1));
  }
  // Checked before the subtraction below, which would otherwise wrap around for a payload shorter
  // than its fill bits.
  if (fillBits < 0 || fillBits > 5 || static_cast<size_t>(fillBits) > bits.size()) return std::nullopt;
  bits.resize(bits.size() - static_cast<size_t>(fillBits));
  return bits;
}

void QelAisAssembler::reset() {
  pending_.clear();
  lastSentences_.clear();
}

QelAisAssembler::Result QelAisAssembler::decode(std::string_view payload, int fillBits,
                                                const std::optional<std::string>& channel, bool isOwnShip,
                                                QelDate now, std::vector<std::string>&& lines) {
  const auto bits = payloadBits(payload, fillBits);
  if (!bits) return Invalid{};
  auto message = QelAisMessage::decode(*bits, channel, isOwnShip, now);
  if (!message) return Invalid{};
  lastSentences_ = std::move(lines);
  return std::move(*message);
}

QelAisAssembler::Result QelAisAssembler::process(std::string_view line, QelDate now) {
  const std::string_view raw = trimmed(line);
  if (raw.empty()) return Ignored{};
  std::string_view text = raw;
  // A tag block that is never closed stays in place, so the line fails the "!" test below and is
  // invalid.
  if (text.front() == '\\') {
    const size_t close = text.find('\\', 1);
    if (close != std::string_view::npos) text.remove_prefix(close + 1);
  }
  if (text.empty()) return Invalid{};
  if (text.front() == '$') return Ignored{};
  if (text.front() != '!') return Invalid{};
  auto sentence = QelAisSentence::parse(text);
  if (!sentence) return Invalid{};

  if (sentence->fragmentCount == 1)
    return decode(sentence->payload, sentence->fillBits, sentence->channel, sentence->isOwnShip, now,
                  {std::string(raw)});

  // A record that started exactly staleInterval ago is stale too.
  std::erase_if(pending_, [&](const auto& entry) { return !(entry.second.started > now - staleInterval); });
  const std::string key = sentence->sequenceId.value_or(std::string());
  Fragments& record = pending_[key];
  // Part 1 or a different part count starts the record afresh, so a reused identifier cannot mix
  // two messages. A part 2 that comes before its part 1 is therefore dropped when part 1 arrives.
  if (record.total == 0 || record.total != sentence->fragmentCount || sentence->fragmentNumber == 1)
    record = Fragments{sentence->fragmentCount, {}, {}, 0, std::nullopt, now};
  record.parts[sentence->fragmentNumber] = std::move(sentence->payload);
  record.lines[sentence->fragmentNumber] = std::string(raw);
  // Only the last part's fill bits count, as padding sits at the end of the joined payload.
  if (sentence->fragmentNumber == sentence->fragmentCount) record.fillBits = sentence->fillBits;
  if (!record.channel) record.channel = sentence->channel;
  // Parts are keyed by number, so a repeated part overwrites itself and does not complete the
  // message early.
  if (static_cast<int>(record.parts.size()) < record.total) return Waiting{};

  // Moved out first, because the erase destroys what `record` refers to. The entry is gone even if
  // decoding then fails.
  Fragments done = std::move(record);
  pending_.erase(key);
  std::string payload;
  std::vector<std::string> lines;
  lines.reserve(done.lines.size());
  for (auto& [number, part] : done.parts) payload += part;
  for (auto& [number, partLine] : done.lines) lines.push_back(std::move(partLine));
  return decode(payload, done.fillBits, done.channel, sentence->isOwnShip, now, std::move(lines));
}
