/*
 * Builds the description once, from message_ and not the moved-from parameter.
 */
#include "history/history_error.h"

#include <utility>

QelHistoryError::QelHistoryError(int32_t code, std::string message)
    : code_(code),
      message_(std::move(message)),
      description_("SQLite " + std::to_string(code) + ": " + message_) {}
