#pragma once
// Why a request to a receiver box's administration service failed, with the sentence shown for
// it: a refusal by the box (its code and, optionally, its own message), no ready link, a link lost
// before the reply, no reply in time, or a survey the user cancelled.

#include <optional>
#include <string>

class QelReceiverAdminError {
 public:
  enum class Kind { server, notConnected, disconnected, timedOut, cancelled };

  static QelReceiverAdminError server(std::string code, std::optional<std::string> message = std::nullopt) {
    return QelReceiverAdminError(Kind::server, std::move(code), std::move(message));
  }
  static QelReceiverAdminError notConnected() { return QelReceiverAdminError(Kind::notConnected); }
  static QelReceiverAdminError disconnected() { return QelReceiverAdminError(Kind::disconnected); }
  static QelReceiverAdminError timedOut() { return QelReceiverAdminError(Kind::timedOut); }
  static QelReceiverAdminError cancelled() { return QelReceiverAdminError(Kind::cancelled); }

  Kind kind() const { return kind_; }
  const std::string& code() const { return code_; }
  const std::optional<std::string>& message() const { return message_; }

  // "Tolvane isn't connected to the receiver.", "The receiver didn't answer in time.", the box's
  // own message, or a sentence for its code ("The receiver said no (x)." for one not known).
  std::string localizedDescription() const;

  friend bool operator==(const QelReceiverAdminError&, const QelReceiverAdminError&) = default;

 private:
  explicit QelReceiverAdminError(Kind kind, std::string code = {}, std::optional<std::string> message = {})
      : kind_(kind), code_(std::move(code)), message_(std::move(message)) {}

  Kind kind_;
  std::string code_;
  std::optional<std::string> message_;
};
