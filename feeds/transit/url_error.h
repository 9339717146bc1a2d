#pragma once
// A failure of an HTTP transfer before there was an answer to read: an address that may not be
// fetched, a network that may not be used, a transport error, or an answer that is not HTTP.

#include <stdexcept>
#include <string>

class QelUrlError : public std::runtime_error {
 public:
  enum class Code {
    // Not an https URL (nothing was sent).
    badURL,
    // The answer is not an HTTP response.
    badServerResponse,
    // The network in use may not be used for this transfer (metered or low-data).
    notConnectedToInternet,
    timedOut,
    // Any other transport error; the text says which.
    transport,
  };

  QelUrlError(Code code, const std::string& description) : std::runtime_error(description), code_(code) {}

  Code code() const { return code_; }
  std::string description() const { return what(); }

 private:
  Code code_;
};
