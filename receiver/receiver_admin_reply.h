#pragma once
// A successful reply of a receiver box's administration service, as the operation that sent the
// request receives it: the whole reply line (without its line feed), from which each operation
// decodes what it needs.

#include <optional>
#include <string>
#include <string_view>

#include "model/records/receiver_admin_state.h"

struct QelReceiverAdminReply {
  // What a successful reply may carry.
  struct Fields {
    std::optional<std::string> code;
    bool replug = false;
    std::optional<QelReceiverAdminState> state;

    // Nothing for a line that is no JSON object.
    static std::optional<Fields> decode(std::string_view line);
  };

  std::string line;

  friend bool operator==(const QelReceiverAdminReply&, const QelReceiverAdminReply&) = default;
};
