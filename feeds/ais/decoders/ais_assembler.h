#pragma once
// Turns received NMEA lines into AIS messages: drops one leading tag block, parses the "!" sentence,
// collects the parts of multi-part messages by sequence identifier, de-armours the payload and
// decodes it. One assembler belongs to one reader and sees that source's lines in arrival order;
// it needs no lock. Unfinished messages are pruned 30 s after their first part, but only when a
// multi-part sentence arrives, so their number stays bounded by the identifiers seen in 30 s.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/date.h"
#include "feeds/ais/decoders/ais_message.h"

class QelAisAssembler {
 public:
  static constexpr double staleInterval = 30.0;

  struct Waiting {};
  struct Ignored {};
  struct Invalid {};
  using Result = std::variant<QelAisMessage, Waiting, Ignored, Invalid>;

  Result process(std::string_view line, QelDate now);

  // The trimmed received lines (tag blocks kept) of the last message produced, in part order.
  const std::vector<std::string>& lastSentences() const { return lastSentences_; }
  size_t pendingCount() const { return pending_.size(); }
  // Forgets unfinished messages and the last sentences (a reader's stop).
  void reset();

  // One byte per bit, most significant bit of each symbol first; nothing for a byte outside the
  // armouring alphabet ("0".."w") or fill bits outside 0...5 or beyond the bit count.
  static std::optional<std::vector<uint8_t>> payloadBits(std::string_view payload, int fillBits);

 private:
  struct Fragments {
    int total = 0;
    std::map<int, std::string> parts;
    std::map<int, std::string> lines;
    int fillBits = 0;
    std::optional<std::string> channel;
    QelDate started;
  };

  Result decode(std::string_view payload, int fillBits, const std::optional<std::string>& channel, bool isOwnShip,
                QelDate now, std::vector<std::string>&& lines);

  std::map<std::string, Fragments> pending_;
  std::vector<std::string> lastSentences_;
};
