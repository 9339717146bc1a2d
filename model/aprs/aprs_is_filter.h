#pragma once
// The check of the filter commands a user adds to an APRS-IS source's range filter. Tolvane only
// listens and shows what is near the user, so a command that could pull in traffic from far away
// or from the whole world (a wide range, a wildcard, a type filter without its leading "-") is
// refused with a short problem text; the editor lists the refused ones and the reader sends only
// the accepted ones. Pure functions of the text; plain C++.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QelAprsIsFilter {
 public:
  QelAprsIsFilter() = delete;

  struct Rejected {
    std::string command;
    std::string problem;  // "isn't a filter command", "needs r/lat/lon/km", ...
    friend bool operator==(const Rejected&, const Rejected&) = default;
  };

  struct Check {
    std::vector<std::string> accepted;  // exactly as typed, in order
    std::vector<Rejected> rejected;     // in order
    friend bool operator==(const Check&, const Check&) = default;
  };

  // The farthest a range, friend or own-position command may reach, and the widest area box.
  static constexpr double kMaxRangeKm = 500;
  static constexpr double kMaxAreaKm = 1000;

  // Splits the text at any run of white space (line ends included) and checks each command.
  static Check validate(std::string_view text);
  // The problem of one command, or nothing when it is accepted.
  static std::optional<std::string> validateCommand(std::string_view command);
};
