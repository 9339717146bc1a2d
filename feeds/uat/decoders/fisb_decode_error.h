#pragma once
// The error a FIS-B payload decoder throws when its input runs short or holds what it cannot read.
// A frame or APDU that fails records the description as its content; it never fails the uplink.

#include <cstdint>
#include <exception>
#include <string>

class QelFisbDecodeError : public std::exception {
 public:
  enum class Kind { truncated, badRunLength, unknownGeometry };

  // The input ran short while reading `label` (the structure being read).
  static QelFisbDecodeError truncated(std::string label) { return {Kind::truncated, std::move(label), 0}; }
  // Run lengths that overshoot 128 bins, with the product name.
  static QelFisbDecodeError badRunLength(std::string product) {
    return {Kind::badRunLength, std::move(product), 0};
  }
  static QelFisbDecodeError unknownGeometry(int64_t geometry) { return {Kind::unknownGeometry, {}, geometry}; }

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  int64_t number() const { return number_; }

  // "Truncated <label>", "Run lengths don't make 128 bins (<product>)",
  // "Unknown overlay geometry <n>".
  std::string description() const {
    switch (kind_) {
      case Kind::truncated: return "Truncated " + text_;
      case Kind::badRunLength: return "Run lengths don't make 128 bins (" + text_ + ")";
      case Kind::unknownGeometry: return "Unknown overlay geometry " + std::to_string(number_);
    }
    return {};
  }
  const char* what() const noexcept override { return "FIS-B decode error"; }

  friend bool operator==(const QelFisbDecodeError& a, const QelFisbDecodeError& b) {
    return a.kind_ == b.kind_ && a.text_ == b.text_ && a.number_ == b.number_;
  }

 private:
  QelFisbDecodeError(Kind kind, std::string text, int64_t number)
      : kind_(kind), text_(std::move(text)), number_(number) {}

  Kind kind_;
  std::string text_;
  int64_t number_;
};
