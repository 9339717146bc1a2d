#pragma once
// The maker's web service as the account model sees it: one check-in that ends with the service's
// status, or with none when the service could not be asked or did not answer. The default service
// contacts nothing and reports no status, so this version never counts as released.

#include <functional>
#include <optional>

// What a check-in learns about this version of the application.
struct QelNembrelStatus {
  // Absent when the service does not say.
  std::optional<bool> isPrerelease;
};

class QelNembrelService {
 public:
  using Completion = std::function<void(std::optional<QelNembrelStatus> status)>;

  virtual ~QelNembrelService() = default;
  // Checks in; calls `done` exactly once, on the main thread (possibly before returning).
  virtual void checkIn(Completion done) = 0;
};

// Asks nobody: every check-in ends at once without a status.
class QelNembrelNoService final : public QelNembrelService {
 public:
  void checkIn(Completion done) override { done(std::nullopt); }
};
