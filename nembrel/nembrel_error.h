#pragma once
// The failures of the service client. Each has a sentence for the user and a log-safe text that
// holds nothing private: no account data, no address, no free-form description from elsewhere.

#include <QtCore/QString>

#include <exception>
#include <system_error>

class NembrelError {
 public:
  enum class Kind { status, transport, invalidResponse };

  static NembrelError status(int code) { return NembrelError(Kind::status, code, {}); }
  // `reason` is for the code only ("offline", "unavailable", "upload timed out"); neither text shows it.
  static NembrelError transport(QString reason) { return NembrelError(Kind::transport, 0, std::move(reason)); }
  static NembrelError invalidResponse() { return NembrelError(Kind::invalidResponse, 0, {}); }

  Kind kind() const { return kind_; }
  int code() const { return code_; }
  const QString& reason() const { return reason_; }

  QString errorDescription() const;
  QString safeDescription() const;

  bool operator==(const NembrelError&) const = default;

 private:
  NembrelError(Kind kind, int code, QString reason) : kind_(kind), code_(code), reason_(std::move(reason)) {}
  Kind kind_;
  int code_;
  QString reason_;
};

// A diagnostics report refused before anything is sent.
enum class DiagnosticsInputError { emptyArchive, archiveTooLarge, descriptionTooLong };

QString errorDescription(DiagnosticsInputError error);
QString safeDescription(DiagnosticsInputError error);

// One log-safe line for an error: the safe text of the client's own errors; for any other error the
// name of its type, with its code where it has one ("std::system_error (generic 2)", or
// "... (code 7)" for a category of no well-known domain). Never a description, address or path.
QString errorSummary(const NembrelError& error);
QString errorSummary(DiagnosticsInputError error);
QString errorSummary(const std::exception& error);
QString errorSummary(const std::error_code& code, const char* typeName);
