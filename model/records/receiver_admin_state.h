#pragma once
// The part of a receiver's administration state that the settings pages build their menus from
// (the receiver's current settings and the choices it offers for some of them) and that the
// receiver page reads (whether the box is busy and whether it may be restarted and shut down from
// the app). Plain values; the receiver administration fills them in.

#include <map>
#include <optional>
#include <string>
#include <vector>

struct QelReceiverAdminState {
  // A row the receiver offers: label first, setting value second; further entries are the
  // receiver's own and may be absent, as may the value itself.
  using ChoiceRow = std::vector<std::string>;

  struct Choices {
    std::vector<ChoiceRow> aprs;
    std::vector<ChoiceRow> datalink;
    std::vector<ChoiceRow> sonde;

    friend bool operator==(const Choices&, const Choices&) = default;
  };

  // Setting key ("APRS_FREQUENCY", "SONDE_FREQUENCIES", ...) to its current value.
  std::map<std::string, std::string> settings;
  Choices choices;
  // Why the box is busy (listening, writing serial numbers); nothing when it is not.
  std::optional<std::string> busy;
  // Restarting and shutting down from the app are allowed; false when the box does not say.
  bool allowShutdown = false;

  friend bool operator==(const QelReceiverAdminState&, const QelReceiverAdminState&) = default;
};
