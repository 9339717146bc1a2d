#pragma once
// Admin codes: the normalising of a typed code, and the stores that keep each receiver box's code
// between runs.
//
// A code is eight characters of Crockford's base 32 ("0123456789ABCDEFGHJKMNPQRSTVWXYZ"), shown
// and kept as "ABCD-EFGH". A code is kept under an account that names both the box (the identity
// it announces in its greeting) and the configured receiver it was reached through, so a box at
// another address that announces a known identity is never handed that code.
//
// Stores answer through callbacks, on the main thread; the memory store answers at once. The
// application's store is the system keyring (QelReceiverAdminKeys); without a keyring a code is
// kept in memory for the rest of the run only, and saveCode answers false, so the user can be told.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// The typed text as "ABCD-EFGH", or nothing when it is no well-formed code. Case, spaces, tabs,
// line feeds, "-" and the en dash are ignored; O reads as 0, I and L as 1.
std::optional<std::string> qelNormalizedAdminCode(std::string_view typed);

class QelReceiverAdminKeyStore {
 public:
  using Found = std::function<void(std::optional<std::string> code)>;
  using Kept = std::function<void(bool kept)>;

  virtual ~QelReceiverAdminKeyStore() = default;

  // The account of a box's code: its announced identity, reached as the configured receiver.
  static std::string account(std::string_view boxId, std::string_view receiverKey);

  virtual void code(const std::string& account, Found done) = 0;
  // Replaces any earlier code; `name` (the box's name) only labels the item.
  virtual void saveCode(const std::string& code, const std::string& account, const std::optional<std::string>& name,
                        Kept done) = 0;
  virtual void deleteCode(const std::string& account) = 0;
};

// Codes in memory for the life of the object: the keyring's fallback, and a store for tests.
// Thread-safe.
class QelReceiverAdminMemoryKeys final : public QelReceiverAdminKeyStore {
 public:
  void code(const std::string& account, Found done) override;
  void saveCode(const std::string& code, const std::string& account, const std::optional<std::string>& name,
                Kept done) override;
  void deleteCode(const std::string& account) override;

  // Tests: a store that refuses every save, like a machine without a keyring.
  void setRefusesSaves(bool refuses);
  std::map<std::string, std::string> contents() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> codes_;
  bool refusesSaves_ = false;
};
