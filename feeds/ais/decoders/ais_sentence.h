#pragma once
// One encapsulated AIS sentence ("!xxVDM" or "!xxVDO"), its tag block already removed. Parsing
// checks the checksum when a "*" is present and the field grammar; it does not look inside the
// payload (the assembler de-armours it once the message is complete).

#include <optional>
#include <string>
#include <string_view>

struct QelAisSentence {
  int fragmentCount = 1;   // 1...9
  int fragmentNumber = 1;  // 1...fragmentCount
  std::optional<std::string> sequenceId;
  std::optional<std::string> channel;
  std::string payload;  // never empty
  int fillBits = 0;     // as received; 0 when missing or not a decimal integer
  bool isOwnShip = false;

  static std::optional<QelAisSentence> parse(std::string_view line);
};
