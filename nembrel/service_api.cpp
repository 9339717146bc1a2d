/*
 * Turns calls to the service's endpoints into requests on the client and hands each outcome to the
 * caller's `done`. Most functions only describe the request and let the client's typed send()
 * produce the record. startAppleWebSignIn(), apps() and recordTap() put a callback of their own in
 * between, which passes errors and cancellations on and then judges the answer itself. What those
 * callbacks need later is captured by value, so they do not depend on the caller's arguments still
 * being alive.
 */
#include "nembrel/service_api.h"

#include <QtCore/QUrlQuery>

#include <set>

#include "nembrel/apple_web_sign_in.h"
#include "nembrel/json_fields.h"

namespace NembrelEndpoints {

namespace {

using nembrel_json::string;

struct AppleStartResponse {
  QString authorizationURL;  // as the service wrote it: the check reads it unnormalised
  static std::optional<AppleStartResponse> fromJson(const QelJsonValue& json) {
    const auto text = nembrel_json::requiredString(json, "authorizationURL");
    // Strict mode refuses malformed text that Qt's tolerant mode would repair, and empty text is
    // not valid either. The QUrl made here only tests the form; the text itself is what goes on to
    // the check in startAppleWebSignIn().
    if (!text || !QUrl(*text, QUrl::StrictMode).isValid()) return std::nullopt;
    return AppleStartResponse{*text};
  }
};

// Unwraps the list found under "apps". A missing key fails the body just as a refused list does,
// so an answer without a list is not taken for an empty one.
struct AppsBody {
  std::vector<PromotedApp> apps;
  static std::optional<AppsBody> fromJson(const QelJsonValue& json) {
    const QelJsonValue* list = json.find("apps");
    auto apps = list ? PromotedApp::listFromJson(*list) : std::nullopt;
    if (!apps) return std::nullopt;
    return AppsBody{std::move(*apps)};
  }
};

// Shared by signOut() and deleteAccount(), which differ only in the path: "account/session"
// against "account". A slip there would turn a sign-out into the deletion of the account.
void deleteWithToken(const NembrelClient& client, const QString& path, const QString& token, Cancel cancel,
                     Done<NembrelClient::Empty> done) {
  client.send<NembrelClient::Empty>({.path = path, .method = "DELETE", .bearer = token}, std::move(cancel),
                                    std::move(done));
}

}  // namespace

void health(const NembrelClient& client, Cancel cancel, Done<ServiceStatus> done) {
  client.send<ServiceStatus>({.path = "health"}, std::move(cancel), std::move(done));
}

void checkIn(const NembrelClient& client, const DeviceDescription& device, const std::optional<QString>& token,
             Cancel cancel, Done<CheckInResponse> done) {
  const QelJsonValue body = QelJsonValue::object({{"deviceID", string(device.id)},
                                                  {"model", string(device.model)},
                                                  {"osVersion", string(device.osVersion)},
                                                  {"locale", string(device.locale)}});
  // The token is optional here and is passed on as it is, so a check-in without one goes out with
  // no bearer value.
  client.send<CheckInResponse>({.path = "devices/check-in", .method = "POST", .bearer = token, .body = body},
                               std::move(cancel), std::move(done));
}

void signIn(const NembrelClient& client, const QString& identityToken, const QString& nonce,
            const QString& sessionToken, const QString& deviceID, const QString& name,
            const std::optional<QString>& authorizationCode, Cancel cancel, Done<AccountSummary> done) {
  std::vector<QelJsonValue::Member> members{{"identityToken", string(identityToken)},
                                            {"nonce", string(nonce)},
                                            {"sessionToken", string(sessionToken)},
                                            {"deviceID", string(deviceID)},
                                            {"name", string(name)}};
  // Added only when there is a code, so without one the key is absent from the body instead of
  // being sent as null or as empty text. This is why the members are gathered in a vector first.
  if (authorizationCode) members.push_back({"authorizationCode", string(*authorizationCode)});
  client.send<AccountSummary>(
      {.path = "account/sign-in", .method = "POST", .body = QelJsonValue::object(std::move(members))},
      std::move(cancel), std::move(done));
}

void startAppleWebSignIn(const NembrelClient& client, const QString& state, const QString& nonceHash,
                         const QString& verifierHash, const QString& deviceID, Cancel cancel, Done<QUrl> done) {
  const QelJsonValue body = QelJsonValue::object({{"state", string(state)},
                                                  {"nonceHash", string(nonceHash)},
                                                  {"verifierHash", string(verifierHash)},
                                                  {"deviceID", string(deviceID)}});
  // The callback keeps copies of state and nonceHash because the address that comes back has to be
  // checked against the very values sent in this request.
  client.send<AppleStartResponse>(
      {.path = "auth/apple/start", .method = "POST", .body = body}, std::move(cancel),
      [state, nonceHash, done = std::move(done)](NembrelResult<AppleStartResponse> result) {
        if (auto* error = std::get_if<NembrelError>(&result)) return done(*error);
        if (std::holds_alternative<NembrelCancelled>(result)) return done(NembrelCancelled{});
        const QString text = std::get<AppleStartResponse>(result).authorizationURL;
        // An address that fails the check is reported as an invalid response, so the caller gets
        // no URL to open. The check reads the service's own text, since writing a QUrl out again
        // could change its spelling.
        if (!AppleWebSignIn::validateAuthorizationURL(text, state, nonceHash)) return done(NembrelError::invalidResponse());
        // AppleStartResponse::fromJson() has already parsed this same text in strict mode, so the
        // URL is valid here.
        done(QUrl(text, QUrl::StrictMode));
      });
}

void completeAppleWebSignIn(const NembrelClient& client, const QString& state, const QString& ticket,
                            const QString& verifier, const QString& sessionToken, Cancel cancel,
                            Done<AppleWebSignInResult> done) {
  // The body carries the verifier itself, where startAppleWebSignIn() sends a verifierHash; both
  // calls send a state.
  const QelJsonValue body = QelJsonValue::object({{"state", string(state)},
                                                  {"ticket", string(ticket)},
                                                  {"verifier", string(verifier)},
                                                  {"sessionToken", string(sessionToken)}});
  client.send<AppleWebSignInResult>({.path = "auth/apple/complete", .method = "POST", .body = body},
                                    std::move(cancel), std::move(done));
}

void account(const NembrelClient& client, const QString& token, Cancel cancel, Done<AccountSummary> done) {
  client.send<AccountSummary>({.path = "account", .bearer = token}, std::move(cancel), std::move(done));
}

void signOut(const NembrelClient& client, const QString& token, Cancel cancel, Done<NembrelClient::Empty> done) {
  deleteWithToken(client, QStringLiteral("account/session"), token, std::move(cancel), std::move(done));
}

void deleteAccount(const NembrelClient& client, const QString& token, Cancel cancel, Done<NembrelClient::Empty> done) {
  deleteWithToken(client, QStringLiteral("account"), token, std::move(cancel), std::move(done));
}

// A conditional fetch: given the etag of an earlier answer, the service can reply that nothing has
// changed instead of sending the list again. It goes through perform() because the typed send()
// would refuse a 304.
void apps(const NembrelClient& client, const std::optional<QString>& etag, Cancel cancel, Done<AppsAnswer> done) {
  NembrelRequestSpec spec{.path = "apps"};
  if (etag) spec.extraHeaders.emplace_back("If-None-Match", etag->toUtf8());
  // Kept in a variable because decodeAnswer() needs the request again once the response is there.
  const NembrelHttpRequest request = client.makeRequest(spec);
  client.perform(request, std::nullopt, std::move(cancel),
                 [request, done = std::move(done)](NembrelResult<TransportResponse> result) {
                   if (auto* error = std::get_if<NembrelError>(&result)) return done(*error);
                   if (std::holds_alternative<NembrelCancelled>(result)) return done(NembrelCancelled{});
                   const auto& response = std::get<TransportResponse>(result);
                   // Has to stand before the range check, which would otherwise report 304 as an
                   // error. The caller gets an empty list with `unchanged` set, so it must look at
                   // that flag before using `apps`.
                   if (response.status == 304) return done(AppsAnswer{.unchanged = true});
                   if (response.status < 200 || response.status > 299)
                     return done(NembrelError::status(int(response.status)));
                   auto body = NembrelClient::decodeAnswer<AppsBody>(response.status, response.body, request);
                   if (auto* error = std::get_if<NembrelError>(&body)) return done(*error);
                   AppsAnswer answer{.apps = std::move(std::get<AppsBody>(body).apps)};
                   // Without an ETag header the answer's etag stays empty, and passing that to the
                   // next call sends no If-None-Match.
                   if (const auto tag = response.header("ETag")) answer.etag = QString::fromUtf8(*tag);
                   done(std::move(answer));
                 });
}

void recordTap(const NembrelClient& client, const QString& appID, OurAppDestination destination, Cancel cancel,
               Done<NembrelClient::Empty> done) {
  using namespace std::chrono_literals;
  // This send() hands over the plain response, so the body goes unread and the status alone
  // decides: 204 counts as success, while 304 is an error here, unlike in apps(). A tap on the App
  // Store link posts "appstore" as the destination.
  client.send({.path = QStringLiteral("apps/") + appID + QStringLiteral("/clicks"),
               .method = "POST",
               .timeout = 8s,
               .body = QelJsonValue::object({{"destination", string(toString(destination))}})},
              std::move(cancel), [done = std::move(done)](NembrelResult<TransportResponse> result) {
                if (auto* error = std::get_if<NembrelError>(&result)) return done(*error);
                if (std::holds_alternative<NembrelCancelled>(result)) return done(NembrelCancelled{});
                const qint64 status = std::get<TransportResponse>(result).status;
                if (status < 200 || status > 299) return done(NembrelError::status(int(status)));
                done(NembrelClient::Empty{});
              });
}

// Puts a QUrl through the same check as the service's text by writing it out fully encoded first.
bool isValidAuthorizationURL(const QUrl& url, const QString& state, const QString& nonceHash) {
  return AppleWebSignIn::validateAuthorizationURL(url.toString(QUrl::FullyEncoded), state, nonceHash);
}

}  // namespace NembrelEndpoints
