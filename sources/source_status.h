#pragma once
// The state of one source as every status line shows it. Plain C++.

#include <optional>
#include <string>
#include <utility>

class QelSourceStatus {
 public:
  enum class Case { retrying, unavailable, paused, off, connecting, connected };

  // Lost or failed to open its connection and will try again; the text, when present, says why.
  static QelSourceStatus retrying(std::optional<std::string> reason = std::nullopt) {
    return QelSourceStatus(Case::retrying, std::move(reason));
  }
  // Cannot run as configured.
  static QelSourceStatus unavailable(std::string reason) {
    return QelSourceStatus(Case::unavailable, std::move(reason));
  }
  // Held back for a reason that will pass (a daily request limit, a metered network).
  static QelSourceStatus paused(std::string reason) {
    return QelSourceStatus(Case::paused, std::move(reason));
  }
  static QelSourceStatus off() { return QelSourceStatus(Case::off, std::nullopt); }
  static QelSourceStatus connecting() { return QelSourceStatus(Case::connecting, std::nullopt); }
  // Connected; the text, when present, is a note beside it that leaves the source connected.
  static QelSourceStatus connected(std::optional<std::string> note = std::nullopt) {
    return QelSourceStatus(Case::connected, std::move(note));
  }

  Case statusCase() const { return case_; }
  // The reason of retrying, unavailable and paused, or the note of connected; nothing for the
  // other cases and for a retrying status without a reason.
  const std::optional<std::string>& text() const { return text_; }

  friend bool operator==(const QelSourceStatus&, const QelSourceStatus&) = default;

 private:
  QelSourceStatus(Case statusCase, std::optional<std::string> text)
      : case_(statusCase), text_(std::move(text)) {}
  Case case_;
  std::optional<std::string> text_;
};
