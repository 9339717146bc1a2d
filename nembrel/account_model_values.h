#pragma once
// The values the account model and its parts share: what the model is doing, the notice it shows,
// its two settings keys, and the completions of its flows. AccountModel names each of them too
// (AccountModel::Notice, AccountModel::Storage, ...).

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <variant>

#include "nembrel/apple_sign_in.h"

enum class AccountActivity { idle, signingIn, deleting };
enum class AccountLoopState { notStarted, running, finished };

struct AccountNotice {
  QString title;
  QString text;
  bool operator==(const AccountNotice&) const = default;
};

// The two settings keys: "<product>.serviceSnapshot" and "<product>.suppressAccountRestore".
struct AccountStorageKeys {
  QString snapshotKey;
  QString suppressAccountRestoreKey;
  static AccountStorageKeys forProduct(const QString& productName);
  bool operator==(const AccountStorageKeys&) const = default;
};

// Completions: each called exactly once, on the main thread (possibly before the call returns).
using AccountBoolDone = std::function<void(bool)>;
// The link that came back (as written, unparsed), nothing when the browser session ended without
// one, or an error.
using AccountBrowserResult = std::variant<std::optional<QString>, SignInError>;
using AccountOpenBrowser = std::function<void(const QUrl& url, const QString& callbackScheme, QWidget* anchor,
                                              std::function<void(AccountBrowserResult)> done)>;
using AccountAuthorizeApple = std::function<void(const AppleIDRequest& request, QWidget* anchor,
                                                 std::function<void(AppleAuthorizationResult)> done)>;
// Nothing when the query failed.
using AccountCredentialState =
    std::function<void(const QString& appleUserID, std::function<void(std::optional<AppleCredentialState>)> done)>;
