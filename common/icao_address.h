#pragma once
// The 24-bit ICAO aircraft (Mode S) address: its text form, the State or block it belongs to and,
// for the registers that hand out addresses by a fixed rule, its registration mark both ways.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

struct QelIcaoAddress {
  // The address in the low 24 bits.
  uint32_t value = 0;

  // One row of the country table: the inclusive block [start, end] and the name shown for it.
  struct CountryRange {
    uint32_t start;
    uint32_t end;
    std::string_view country;
  };

  // A register whose three-letter suffixes sit on fixed address steps: the first letter steps by
  // `major`, the second by `minor`, the third by 1.
  struct StrideRegistry {
    std::string_view prefix;  // with its hyphen: "F-B", "OO-"
    uint32_t start;           // address of the suffix `first`
    uint32_t major;
    uint32_t minor;
    std::string_view alphabet;
    std::string_view first;
    std::optional<std::string_view> last;  // absent: the last letter of `alphabet` three times

    // i1 * major + i2 * minor + i3 for a suffix of exactly three letters of `alphabet`.
    constexpr std::optional<uint32_t> offset(std::string_view suffix) const {
      if (suffix.size() != 3) return std::nullopt;
      uint32_t index[3];
      for (size_t i = 0; i < 3; ++i) {
        const size_t at = alphabet.find(suffix[i]);
        if (at == std::string_view::npos) return std::nullopt;
        index[i] = static_cast<uint32_t>(at);
      }
      return index[0] * major + index[1] * minor + index[2];
    }
    // The address of offset 0; the row covers [start, base() + offset of the last suffix].
    constexpr uint32_t base() const { return start - offset(first).value_or(0); }
    constexpr uint32_t lastCovered() const {
      uint32_t l = 0;
      if (last) {
        l = offset(*last).value_or(0);
      } else if (!alphabet.empty()) {
        const char z = alphabet.back();
        const char zzz[3] = {z, z, z};
        l = offset(std::string_view(zzz, 3)).value_or(0);
      }
      return base() + l;
    }
  };

  // A register of a prefix and a fixed number of decimal digits: number `first` is at `start`.
  struct NumericRegistry {
    std::string_view prefix;  // with its hyphen: "RA-", "CU-T"
    uint32_t start;
    uint32_t first;
    uint32_t count;
    uint32_t digits;
  };

  // A block of "HL" marks: `start` carries the mark "HL" + the four hex digits of `firstNumber`.
  struct KoreaBlock {
    uint32_t start;
    uint32_t end;  // inclusive
    uint32_t firstNumber;
  };

  // Exactly six hexadecimal digits (either case) after trimming spaces and tabs; else nothing.
  static std::optional<QelIcaoAddress> fromHex(std::string_view text);
  // The address of a registration mark of one of the algorithmic registers; else nothing.
  // Accepts either letter case, dots, surrounding spaces/tabs and compact marks without hyphen.
  static std::optional<QelIcaoAddress> fromRegistration(std::string_view text);

  // The State or block of the address (first matching row of countryRanges()), or nothing.
  std::optional<std::string_view> country() const;
  // The registration mark when one of the algorithmic registers covers the address.
  std::optional<std::string> registration() const;
  // The United States N-number alone.
  std::optional<std::string> nNumber() const;

  // Six upper-case (or lower-case) hexadecimal digits: "3C6444", "3c6444".
  std::string hexText() const;
  std::string lowerHexText() const;

  // The built-in tables, immutable, in the order they are scanned.
  static std::span<const CountryRange> countryRanges();
  static std::span<const StrideRegistry> strideRegistries();
  static std::span<const NumericRegistry> numericRegistries();
  static std::span<const KoreaBlock> koreaBlocks();
  // The 24 letters of N-numbers and "JA" marks: A to Z without I and O.
  static std::string_view registrationLetters();

  friend bool operator==(const QelIcaoAddress&, const QelIcaoAddress&) = default;
};

template <>
struct std::hash<QelIcaoAddress> {
  size_t operator()(const QelIcaoAddress& a) const noexcept { return std::hash<uint32_t>()(a.value); }
};
