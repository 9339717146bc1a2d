/*
 * Builds menu choices from the rows a receiver lists and adds the receiver's present value if no
 * choice stands for it. The two public builders share one path: rowChoices() converts the rows,
 * setting() looks up the present value, and qelChoicesIncludingCurrent() joins them. Nothing is
 * sorted, and duplicate rows stay.
 */
#include "ui/controls/setting_choice.h"

#include <functional>

#include "common/text.h"
#include "texts/display_formats.h"

namespace setting_choice_detail {

// Appends to the choices passed in, so fixed entries stay ahead of the receiver's rows. A row
// holds the label first and the value second; entries after these are ignored.
std::vector<QelSettingChoice> rowChoices(const std::vector<QelReceiverAdminState::ChoiceRow>& rows,
                                         std::vector<QelSettingChoice> choices) {
  for (const auto& row : rows) {
    if (row.size() < 2) continue;
    choices.push_back({row[1], row[0], qelSettingFrequencyText(row[1])});
  }
  return choices;
}

std::optional<std::string> setting(const QelReceiverAdminState& state, const std::string& key) {
  const auto found = state.settings.find(key);
  if (found == state.settings.end()) return std::nullopt;
  return found->second;
}

}  // namespace setting_choice_detail

// Mixes the same three members that operator== compares, so equal choices hash alike. The order of
// mixing matters: swapping value and label generally changes the result.
size_t std::hash<QelSettingChoice>::operator()(const QelSettingChoice& choice) const noexcept {
  const std::hash<std::string> text;
  size_t seed = text(choice.value);
  const auto mix = [&seed](size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
  mix(text(choice.label));
  // The extra XOR makes an empty detail mix in differently from a missing one, as the two also
  // compare unequal.
  mix(choice.detail ? text(*choice.detail) ^ 0x5bd1e995ULL : 0);
  return seed;
}

std::string qelSettingFrequencyText(std::string_view value) {
  std::string_view number = value;
  // Drops a single letter only: "404.5M" is read as 404.5, while "404MM" leaves "404M", which is
  // no number, and the value comes back whole.
  if (!number.empty() && (number.back() == 'M' || number.back() == 'm')) number.remove_suffix(1);
  // A receiver that reports "nan" or "inf" has no frequency to show; its text stays as it is.
  const std::optional<double> megahertz = qelParseDouble(number, QelNumberRule::finiteOnly);
  if (!megahertz) return std::string(value);
  return frequencyText(*megahertz);
}

std::vector<QelSettingChoice> qelChoicesIncludingCurrent(std::vector<QelSettingChoice> choices,
                                                         const std::optional<std::string>& current) {
  if (!current || current->empty()) return choices;
  for (const auto& choice : choices)
    if (choice.value == *current) return choices;
  choices.push_back({*current, "As Set Now", qelSettingFrequencyText(*current)});
  return choices;
}

std::vector<QelSettingChoice> qelAprsFrequencyChoices(const QelReceiverAdminState& state) {
  return qelChoicesIncludingCurrent(setting_choice_detail::rowChoices(state.choices.aprs, {}),
                                    setting_choice_detail::setting(state, "APRS_FREQUENCY"));
}

std::vector<QelSettingChoice> qelSondeFrequencyChoices(const QelReceiverAdminState& state) {
  // As "scan" is itself a choice, a receiver now set to "scan" gets no extra "As Set Now" entry.
  std::vector<QelSettingChoice> fixed{{"scan", "Scan the Band", "400 to 406 MHz"}};
  return qelChoicesIncludingCurrent(setting_choice_detail::rowChoices(state.choices.sonde, std::move(fixed)),
                                    setting_choice_detail::setting(state, "SONDE_FREQUENCIES"));
}
