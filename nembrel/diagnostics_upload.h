#pragma once
// Sending a diagnostic archive: the inputs are checked on the device, a ticket is asked for with a
// JSON description of the archive, and the archive file is uploaded with the ticket's own token,
// once more at once after a transport failure or an answer 502, 503 or 504, never a third time.

#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "nembrel/account_records.h"
#include "nembrel/check_in_records.h"
#include "nembrel/nembrel_client.h"
#include "nembrel/nembrel_error.h"

namespace DiagnosticDescription {

inline constexpr qsizetype maximumLength = 4000;  // UTF-16 code units
// The longest prefix of whole characters that fits maximumLength.
QString truncated(const QString& text);

}  // namespace DiagnosticDescription

namespace NembrelDiagnostics {

inline constexpr qint64 kMinimumArchiveBytes = 22;
inline constexpr qint64 maximumArchiveBytes = 52428800;
inline constexpr int archiveUploadAttempts = 2;

using Result = std::variant<DiagnosticReceipt, NembrelError, NembrelCancelled, DiagnosticsInputError>;

void sendDiagnostics(const NembrelClient& client, const QString& archive, const QString& description,
                     const QString& email, const DeviceDescription& device, const std::optional<QString>& token,
                     const std::optional<QString>& category, std::shared_ptr<NembrelCancellation> cancel,
                     std::function<void(Result)> done);

}  // namespace NembrelDiagnostics
