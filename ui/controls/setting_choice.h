#pragma once
// The choices a receiver setting menu offers, and the builders of the frequency choices of the
// receiver settings "APRS_FREQUENCY" and "SONDE_FREQUENCIES" from what the receiver lists. The
// value the receiver holds now is always among the choices: when the receiver's list lacks it,
// it is added at the end as "As Set Now".

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/records/receiver_admin_state.h"

struct QelSettingChoice {
  std::string value;                  // what the setting is set to
  std::string label;                  // the menu entry
  std::optional<std::string> detail;  // shown under the row's title while selected

  friend bool operator==(const QelSettingChoice&, const QelSettingChoice&) = default;
};

template <>
struct std::hash<QelSettingChoice> {
  size_t operator()(const QelSettingChoice& choice) const noexcept;
};

// A setting value as a frequency: an optional trailing "M" or "m" dropped, the rest read as a C
// number (the whole text, no white space) and written with three decimals in the current locale
// and " MHz". A value that is no finite number is returned unchanged.
std::string qelSettingFrequencyText(std::string_view value);

// `choices`, followed by an "As Set Now" choice for `current` when it is present, not empty and
// not the value of any choice (exact comparison).
std::vector<QelSettingChoice> qelChoicesIncludingCurrent(std::vector<QelSettingChoice> choices,
                                                         const std::optional<std::string>& current);

// One choice per receiver row of at least two entries (label, value), detailed with the value's
// frequency text, then the current "APRS_FREQUENCY" when the list lacks it.
std::vector<QelSettingChoice> qelAprsFrequencyChoices(const QelReceiverAdminState& state);
// "Scan the Band" first, then the receiver's sonde rows as above, then the current
// "SONDE_FREQUENCIES" when the list lacks it.
std::vector<QelSettingChoice> qelSondeFrequencyChoices(const QelReceiverAdminState& state);
