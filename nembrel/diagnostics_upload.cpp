/*
 * Sends a diagnostic archive in two dependent requests: a POST returns a ticket, and the ticket's
 * id and token then address and authorise a PUT of the file. Input errors reach done before any
 * request is made; later outcomes arrive through nested callbacks. The upload request is built
 * once and captured, so a second attempt repeats it exactly, under the same cancellation.
 */
#include "nembrel/diagnostics_upload.h"

#include <QtCore/QFileInfo>
#include <QtCore/QTextBoundaryFinder>

#include "nembrel/json_fields.h"

namespace DiagnosticDescription {

QString truncated(const QString& text) {
  if (text.size() <= maximumLength) return text;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  // The last boundary within the limit. With a two-unit emoji starting at offset 3999 the next
  // boundary is 4001, so the cut falls at 3999 and the emoji goes as a whole. If the first
  // character alone exceeds the limit, this stays 0 and the result is empty.
  qsizetype end = 0;
  for (qsizetype next = finder.toNextBoundary(); next != -1 && next <= maximumLength; next = finder.toNextBoundary())
    end = next;
  return text.left(end);
}

}  // namespace DiagnosticDescription

namespace NembrelDiagnostics {

namespace {

// What the service returns for the description: the id forms the upload's path, the token
// authorises it, and the reference names the archive in the log. All three must be present, or the
// ticket does not decode.
struct DiagnosticTicket {
  QString id;
  QString reference;
  QString uploadToken;
  static std::optional<DiagnosticTicket> fromJson(const QelJsonValue& json) {
    using nembrel_json::requiredString;
    auto id = requiredString(json, "id");
    auto reference = requiredString(json, "reference");
    auto token = requiredString(json, "uploadToken");
    if (!id || !reference || !token) return std::nullopt;
    return DiagnosticTicket{*id, *reference, *token};
  }
};

// Picks the failures that may pass by themselves: a transport error, or a gateway or availability
// status. Another status, such as 413, is reported after the first attempt.
bool worthOneRetry(const NembrelError& error) {
  if (error.kind() == NembrelError::Kind::transport) return true;
  return error.kind() == NembrelError::Kind::status && (error.code() == 502 || error.code() == 503 || error.code() == 504);
}

// Result has one alternative more than an upload result, so the value is taken out and wrapped
// again. What is neither a receipt nor an error is a cancellation.
Result fromUpload(NembrelResult<DiagnosticReceipt> result) {
  if (auto* receipt = std::get_if<DiagnosticReceipt>(&result)) return *receipt;
  if (auto* error = std::get_if<NembrelError>(&result)) return *error;
  return NembrelCancelled{};
}

}  // namespace

void sendDiagnostics(const NembrelClient& client, const QString& archive, const QString& description,
                     const QString& email, const DeviceDescription& device, const std::optional<QString>& token,
                     const std::optional<QString>& category, std::shared_ptr<NembrelCancellation> cancel,
                     std::function<void(Result)> done) {
  // Exactly 4000 code units pass and 4001 are refused. Nothing is shortened here, so a caller that
  // wants a long text cut runs truncated on it first.
  if (description.size() > DiagnosticDescription::maximumLength) return done(DiagnosticsInputError::descriptionTooLong);
  const QFileInfo file(archive);
  // A missing file, a directory and a file that is too small share one error.
  if (!file.exists() || !file.isFile() || file.size() < kMinimumArchiveBytes) return done(DiagnosticsInputError::emptyArchive);
  // This one reading is checked against the limit, declared in the ticket request and sent as
  // Content-Length, so the file must keep its size until the upload ends.
  const qint64 bytes = file.size();
  if (bytes > maximumArchiveBytes) return done(DiagnosticsInputError::archiveTooLarge);

  using nembrel_json::string;
  std::vector<QelJsonValue::Member> body{{"deviceID", string(device.id)},
                                         {"model", string(device.model)},
                                         {"osVersion", string(device.osVersion)},
                                         {"description", string(description)},
                                         {"email", string(email)},
                                         {"bytes", QelJsonValue::integer(bytes)}};
  // Without a category the key is left out, not sent as null.
  if (category) body.push_back({"category", string(*category)});
  client.send<DiagnosticTicket>(
      {.path = "diagnostics", .method = "POST", .bearer = token, .body = QelJsonValue::object(std::move(body))}, cancel,
      [client, archive, bytes, cancel, done = std::move(done)](NembrelResult<DiagnosticTicket> ticketResult) {
        if (auto* error = std::get_if<NembrelError>(&ticketResult)) return done(*error);
        if (std::holds_alternative<NembrelCancelled>(ticketResult)) return done(NembrelCancelled{});
        const DiagnosticTicket ticket = std::get<DiagnosticTicket>(ticketResult);
        using namespace std::chrono_literals;
        // Only the ticket's own token authorises the upload; the account's is not sent with it.
        const NembrelRequestSpec upload{.path = QStringLiteral("diagnostics/") + ticket.id + QStringLiteral("/archive"),
                                        .method = "PUT",
                                        .bearer = ticket.uploadToken,
                                        .extraHeaders = {{"Content-Length", QByteArray::number(bytes)},
                                                         {"Content-Type", "application/zip"}},
                                        .timeout = 8s,
                                        .uploadFile = archive};
        // The callback holds its own copies of the client and the request, since the outer
        // callback's variables may be gone when the answer comes.
        client.send<DiagnosticReceipt>(
            upload, cancel, [client, upload, cancel, reference = ticket.reference, done](NembrelResult<DiagnosticReceipt> first) {
              const auto* error = std::get_if<NembrelError>(&first);
              // A receipt or a cancellation has no error and is passed on at once.
              if (!error || !worthOneRetry(*error)) return done(fromUpload(std::move(first)));
              NembrelClient::transportLogger().warning(QStringLiteral("Diagnostic archive ") + reference +
                                                       QStringLiteral(" upload failed; trying once more"));
              // This result is passed on whatever it is, without asking worthOneRetry again, which
              // limits the upload to two attempts: a 503 followed by another 503 ends as the
              // second error.
              client.send<DiagnosticReceipt>(upload, cancel, [done](NembrelResult<DiagnosticReceipt> second) {
                done(fromUpload(std::move(second)));
              });
            });
      });
}

}  // namespace NembrelDiagnostics
