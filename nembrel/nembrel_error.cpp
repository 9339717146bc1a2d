/*
 * Turns each failure into two texts: a sentence for the user, picked by kind and status code, and
 * a log-safe text that keeps at most a number. The errorSummary overloads build on the safe texts
 * for the client's own errors. An exception from elsewhere is reduced to its type name, and a
 * std::system_error goes on to the error_code overload, which adds the code. The text from what()
 * is never read, since it may hold a path or an address.
 */
#include "nembrel/nembrel_error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

QString NembrelError::errorDescription() const {
  switch (kind_) {
    case Kind::status:
      // Codes with a sentence of their own tell the user what to do; any other code shows its
      // number, so 500 ends in "(HTTP 500)".
      switch (code_) {
        case 401: return QStringLiteral("Your sign-in expired. Sign in with Apple again.");
        case 403: return QStringLiteral("This is not available for this version of the app.");
        case 413: return QStringLiteral("The log archive is too large to send. Choose a shorter timeframe and try again.");
        case 429: return QStringLiteral("Too many requests. Wait a little and try again.");
        case 503: return QStringLiteral("The service is not available right now. Try again later.");
        default: return QStringLiteral("The service could not complete the request (HTTP %1).").arg(code_);
      }
    case Kind::transport:
      // The reason is matched as exact text, so whoever creates this error has to spell it the
      // same way. "offline" and any other reason fall through to the general sentence.
      if (reason_ == QLatin1String("upload timed out"))
        return QStringLiteral(
            "The log archive took too long to send. Try again on a faster connection, or choose a shorter timeframe.");
      return QStringLiteral("The service cannot be reached. You can continue offline.");
    case Kind::invalidResponse:
      return QStringLiteral("The service gave an answer this version does not understand.");
  }
  // Reached only with a value outside the enum. Without a default case above, the compiler can
  // warn when a new kind is left unhandled.
  return {};
}

// The transport reason is left out, so "offline" and "upload timed out" read alike in a log; only
// a status keeps its code.
QString NembrelError::safeDescription() const {
  switch (kind_) {
    case Kind::status: return QStringLiteral("NembrelError.status(%1)").arg(code_);
    case Kind::transport: return QStringLiteral("NembrelError.transport");
    case Kind::invalidResponse: return QStringLiteral("NembrelError.invalidResponse");
  }
  return {};
}

QString errorDescription(DiagnosticsInputError error) {
  switch (error) {
    case DiagnosticsInputError::emptyArchive:
      return QStringLiteral("The log archive is empty or could not be read. Try again.");
    case DiagnosticsInputError::archiveTooLarge:
      return QStringLiteral("The log archive is too large to send. Choose a shorter timeframe and try again.");
    case DiagnosticsInputError::descriptionTooLong:
      return QStringLiteral("The description is too long. Shorten it and try again.");
  }
  return {};
}

QString safeDescription(DiagnosticsInputError error) {
  switch (error) {
    case DiagnosticsInputError::emptyArchive: return QStringLiteral("DiagnosticsInputError.emptyArchive");
    case DiagnosticsInputError::archiveTooLarge: return QStringLiteral("DiagnosticsInputError.archiveTooLarge");
    case DiagnosticsInputError::descriptionTooLong: return QStringLiteral("DiagnosticsInputError.descriptionTooLong");
  }
  return {};
}

QString errorSummary(const NembrelError& error) { return error.safeDescription(); }
QString errorSummary(DiagnosticsInputError error) { return safeDescription(error); }

namespace {

QString typeName(const std::type_info& type) {
  int status = 0;
  // The demangled name is allocated with malloc, hence std::free as the deleter. If demangling
  // fails, the raw type name is used instead.
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return QString::fromLatin1(status == 0 && name ? name.get() : type.name());
}

}  // namespace

QString errorSummary(const std::error_code& code, const char* name) {
  // The system's own categories are named; any other category is left out, only its code shown.
  const std::string category = code.category().name();
  // The two-string arg fills %1 and %2 in one pass, then the number takes the remaining %3:
  // "std::system_error", "generic" and 2 give "std::system_error (generic 2)".
  if (category == "generic" || category == "system")
    return QStringLiteral("%1 (%2 %3)").arg(QLatin1String(name), QString::fromStdString(category)).arg(code.value());
  return QStringLiteral("%1 (code %2)").arg(QLatin1String(name)).arg(code.value());
}

QString errorSummary(const std::exception& error) {
  // typeid on a reference to a polymorphic class gives the dynamic type, so a std::runtime_error
  // passed in here is named as such, not as std::exception.
  const QString name = typeName(typeid(error));
  // The cast also matches classes derived from std::system_error, such as
  // std::filesystem::filesystem_error, whose own text would include paths.
  if (const auto* system = dynamic_cast<const std::system_error*>(&error))
    return errorSummary(system->code(), name.toLatin1().constData());
  return name;
}
