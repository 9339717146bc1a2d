#pragma once
// What the app and the service tell each other at a check-in: this computer's description, the
// service's view of an account, and the whole check-in answer (whose status keys sit at its top
// level beside "session" and "account").

#include <QtCore/QString>

#include <optional>

#include "common/json_value.h"
#include "nembrel/service_status.h"

struct DeviceDescription {
  QString id;
  QString model;
  QString osVersion;
  QString locale;

  // The first 8 characters of the identifier: what log lines and the support form show.
  QString shortIdentifier() const;

  static std::optional<DeviceDescription> fromJson(const QelJsonValue& json);
  QelJsonValue toJson() const;
  bool operator==(const DeviceDescription&) const = default;
};

struct AccountSummary {
  QString accountID;
  QString email;
  QString name;

  static std::optional<AccountSummary> fromJson(const QelJsonValue& json);
  QelJsonValue toJson() const;
  bool operator==(const AccountSummary&) const = default;
};

struct CheckInResponse {
  enum class Session { none, valid, expired, revoked };

  ServiceStatus status;
  Session session = Session::none;
  std::optional<AccountSummary> account;

  // An unknown session state is read as none (with a warning); everything else decodes strictly.
  static std::optional<CheckInResponse> fromJson(const QelJsonValue& json);
  bool operator==(const CheckInResponse&) const = default;
};

QString toString(CheckInResponse::Session session);
std::optional<CheckInResponse::Session> checkInSessionFromString(const QString& text);
