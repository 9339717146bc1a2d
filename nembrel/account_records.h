#pragma once
// The signed-in account as the device keeps it, and the service's answers to a completed web
// sign-in and to a received diagnostic archive. Strict JSON records: every key required.

#include <QtCore/QString>

#include <optional>

#include "common/json_value.h"
#include "nembrel/check_in_records.h"

struct StoredAccount {
  QString accountID;
  QString token;  // the session's bearer credential
  QString appleUserID;
  QString email;
  QString name;

  bool hasToken() const { return !token.isEmpty(); }

  static std::optional<StoredAccount> fromJson(const QelJsonValue& json);
  QelJsonValue toJson() const;
  bool operator==(const StoredAccount&) const = default;
};

struct AppleWebSignInResult {
  AccountSummary account;
  QString appleUserID;

  static std::optional<AppleWebSignInResult> fromJson(const QelJsonValue& json);
  bool operator==(const AppleWebSignInResult&) const = default;
};

struct DiagnosticReceipt {
  QString id;
  QString reference;
  QString receivedAt;  // the service's timestamp text, never parsed

  static std::optional<DiagnosticReceipt> fromJson(const QelJsonValue& json);
  QelJsonValue toJson() const;
  bool operator==(const DiagnosticReceipt&) const = default;
};
