#pragma once
// One call per endpoint of the maker's service, each a fresh request through the client (see
// nembrel_client.h for the pipeline, the log lines and the failures). Nothing is kept between calls.
//
// Typed calls refuse every status outside 200 to 299 (with the pipeline's refusal line). `apps`
// and `recordTap` classify the status themselves, without that line; only `apps` reads 304 as
// "unchanged", and then reads no body.

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "nembrel/account_records.h"
#include "nembrel/check_in_records.h"
#include "nembrel/nembrel_client.h"
#include "nembrel/promoted_app.h"
#include "nembrel/service_status.h"

namespace NembrelEndpoints {

template <class T>
using Done = std::function<void(NembrelResult<T>)>;
using Cancel = std::shared_ptr<NembrelCancellation>;

// The sign-in provider's host that a web sign-in's authorisation address must name.
inline constexpr char kAuthorizationHost[] = "appleid.apple.com";

struct AppsAnswer {
  bool unchanged = false;           // 304: keep what you have
  std::vector<PromotedApp> apps{};  // otherwise the list, in the service's order
  std::optional<QString> etag{};
  bool operator==(const AppsAnswer&) const = default;
};

void health(const NembrelClient& client, Cancel cancel, Done<ServiceStatus> done);
void checkIn(const NembrelClient& client, const DeviceDescription& device, const std::optional<QString>& token,
             Cancel cancel, Done<CheckInResponse> done);
void signIn(const NembrelClient& client, const QString& identityToken, const QString& nonce,
            const QString& sessionToken, const QString& deviceID, const QString& name,
            const std::optional<QString>& authorizationCode, Cancel cancel, Done<AccountSummary> done);
void startAppleWebSignIn(const NembrelClient& client, const QString& state, const QString& nonceHash,
                         const QString& verifierHash, const QString& deviceID, Cancel cancel, Done<QUrl> done);
void completeAppleWebSignIn(const NembrelClient& client, const QString& state, const QString& ticket,
                            const QString& verifier, const QString& sessionToken, Cancel cancel,
                            Done<AppleWebSignInResult> done);
void account(const NembrelClient& client, const QString& token, Cancel cancel, Done<AccountSummary> done);
void signOut(const NembrelClient& client, const QString& token, Cancel cancel, Done<NembrelClient::Empty> done);
void deleteAccount(const NembrelClient& client, const QString& token, Cancel cancel, Done<NembrelClient::Empty> done);
void apps(const NembrelClient& client, const std::optional<QString>& etag, Cancel cancel, Done<AppsAnswer> done);
void recordTap(const NembrelClient& client, const QString& appID, OurAppDestination destination, Cancel cancel,
               Done<NembrelClient::Empty> done);

// True when a web sign-in's authorisation address is exactly the provider's form and carries the
// state and nonce hash that were sent.
bool isValidAuthorizationURL(const QUrl& url, const QString& state, const QString& nonceHash);

}  // namespace NembrelEndpoints
