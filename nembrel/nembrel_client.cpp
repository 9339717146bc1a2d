/*
 * Turns a request description into an HTTP request, sends it, and reduces what comes back to a
 * response, a cancellation or a transport error. makeRequest() builds the address through
 * endpointURL() and sets the headers, and perform() hands the result to the transport. perform()
 * does not judge the HTTP status: isSuccess() does that for a received answer, and logUnreadable()
 * records one that could not be read. The log lines share one prefix of method and path.
 */
#include "nembrel/nembrel_client.h"

#include <QtCore/QUrlQuery>

namespace {

QString logMethod(const NembrelHttpRequest& request) {
  return request.method.isEmpty() ? QStringLiteral("GET") : QString::fromLatin1(request.method);
}

// The query is left out, so its values do not reach the log: a request for /items?name=x is logged
// as /items.
QString logPath(const NembrelHttpRequest& request) {
  return request.url.isEmpty() ? QStringLiteral("?") : request.url.path(QUrl::FullyEncoded);
}

QString logPrefix(const NembrelHttpRequest& request) { return logMethod(request) + QLatin1Char(' ') + logPath(request); }

}  // namespace

const NembrelLogger& NembrelClient::transportLogger() {
  static const NembrelLogger logger(QStringLiteral("transport"));
  return logger;
}

// Names are kept in lower case because makeRequest() lowers a header's name before looking it up;
// an entry with a capital letter would never match.
const std::set<QByteArray>& NembrelClient::reservedHeaderNames() {
  static const std::set<QByteArray> names{"accept",
                                          "authorization",
                                          "x-nembrel-bundle-id",
                                          "x-nembrel-app-version",
                                          "x-nembrel-build",
                                          "x-nembrel-channel",
                                          "x-nembrel-platform"};
  return names;
}

QUrl NembrelClient::endpointURL(const QString& path,
                                const std::vector<std::pair<QString, std::optional<QString>>>& query) const {
  const QUrl url = nembrelAppendingPath(configuration.apiRoot(), path);
  if (query.empty()) return url;
  QUrlQuery items;
  for (const auto& [name, value] : query) items.addQueryItem(name, value.value_or(QString()));
  // A "+" in a query reads as a blank to many servers: it is always sent encoded.
  QString text = items.toString(QUrl::FullyEncoded);
  // Blanks are already %20 at this point, so each "+" left is a literal one: the value "a+b c"
  // goes out as a%2Bb%20c.
  text.replace(QLatin1Char('+'), QStringLiteral("%2B"));
  QUrl result = url;
  // Tolerant mode keeps the percent codes made above; decoded mode would encode their "%" again
  // and turn %2B into %252B.
  result.setQuery(text, QUrl::TolerantMode);
  // If the query makes the address invalid, the address without it is used.
  return result.isValid() ? result : url;
}

NembrelHttpRequest NembrelClient::makeRequest(const NembrelRequestSpec& spec) const {
  NembrelHttpRequest request;
  request.url = endpointURL(spec.path, spec.query);
  request.method = spec.method;
  // A check-in must not hold up whoever waits for it.
  request.timeout = std::chrono::duration<double>(spec.path == QLatin1String("devices/check-in") ? 3.0 : 12.0);
  request.setHeader("Accept", "application/json");
  request.setHeader("X-Nembrel-Bundle-ID", identity.bundleID.toUtf8());
  request.setHeader("X-Nembrel-App-Version", identity.version.toUtf8());
  request.setHeader("X-Nembrel-Build", identity.build.toUtf8());
  // An empty channel sends no header, while the other identity headers are set even when their
  // value is empty.
  if (!identity.channel.rawValue().isEmpty()) request.setHeader("X-Nembrel-Channel", identity.channel.rawValue().toUtf8());
  request.setHeader("X-Nembrel-Platform", toString(identity.platform).toUtf8());
  if (spec.bearer) request.setHeader("Authorization", "Bearer " + spec.bearer->toUtf8());
  // The caller's own timeout replaces the default chosen above, also for a check-in: a given 8
  // seconds beats the 3.
  if (spec.timeout) request.timeout = *spec.timeout;
  for (const auto& [name, value] : spec.extraHeaders) {
    // A reserved name is dropped even when its header was not set, so an extra "Authorization"
    // cannot stand in for a missing bearer. Of two extras with the same name, the first stays.
    if (request.header(name) || reservedHeaderNames().count(name.toLower())) continue;
    request.setHeader(name, value);
  }
  if (spec.body) {
    const std::string json = spec.body->jsonText();
    request.body = QByteArray(json.data(), qsizetype(json.size()));
    request.setHeader("Content-Type", "application/json");
  }
  return request;
}

// When already cancelled or offline, `done` runs before this call returns and the transport is not
// touched. Cancellation is checked first, so it wins over being offline. Without an `isOnline`
// function the request is simply tried.
void NembrelClient::perform(const NembrelHttpRequest& request, const std::optional<QString>& uploadFile,
                            std::shared_ptr<NembrelCancellation> cancellation,
                            std::function<void(NembrelResult<TransportResponse>)> done) const {
  if (cancellation && cancellation->isCancelled()) return done(NembrelCancelled{});
  if (isOnline && !isOnline()) return done(NembrelError::transport(QStringLiteral("offline")));
  const QString prefix = logPrefix(request);
  const auto started = clock->monotonicNow();
  transportLogger().debug(prefix + QStringLiteral(" started"));
  transport->send(request, uploadFile, cancellation,
                  [prefix, started, clock = clock, upload = uploadFile.has_value(), cancellation,
                   done = std::move(done)](NembrelTransport::Result result) {
                    const QString elapsed = durationText(clock->monotonicNow() - started);
                    if (auto* response = std::get_if<TransportResponse>(&result)) {
                      transportLogger().info(prefix + QStringLiteral(" answered: HTTP %1, %2 bytes, ")
                                                          .arg(response->status)
                                                          .arg(response->body.size()) +
                                             elapsed);
                      // An answer with any status counts as a response here, a 404 or 500 too.
                      return done(std::move(*response));
                    }
                    const auto& failure = std::get<TransportFailure>(result);
                    transportLogger().warning(prefix + QStringLiteral(" got no answer after ") + elapsed +
                                              QStringLiteral("; ") + failure.summary);
                    // The token is asked as well as the failure kind, so a request that was
                    // cancelled but failed for another reason still ends as cancelled.
                    if ((cancellation && cancellation->isCancelled()) ||
                        failure.kind == TransportFailure::Kind::cancelled)
                      return done(NembrelCancelled{});
                    // Just a timed-out upload gets its own text; the transport's summary of other
                    // failures goes to the log, and the caller sees "unavailable".
                    if (upload && failure.kind == TransportFailure::Kind::timedOut)
                      return done(NembrelError::transport(QStringLiteral("upload timed out")));
                    done(NembrelError::transport(QStringLiteral("unavailable")));
                  });
}

bool NembrelClient::isSuccess(const NembrelHttpRequest& request, qint64 status) {
  // A 204 passes, while a 304 is logged as refused.
  if (status >= 200 && status <= 299) return true;
  transportLogger().warning(logPrefix(request) + QStringLiteral(" refused: HTTP %1").arg(status));
  return false;
}

void NembrelClient::logUnreadable(qint64 status, qsizetype bytes, const NembrelHttpRequest& request) {
  transportLogger().error(
      logPrefix(request) + QStringLiteral(" answered HTTP %1 with %2 bytes this version cannot read").arg(status).arg(bytes));
}
