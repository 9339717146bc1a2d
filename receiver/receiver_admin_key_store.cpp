/*
 * Brings a typed admin code to one spelling, builds the account string a code is filed under, and
 * keeps codes in a map guarded by one mutex. The answering methods take their result under the
 * lock, release it, and call back on the caller's thread before they return.
 */
#include "receiver/receiver_admin_key_store.h"

std::optional<std::string> qelNormalizedAdminCode(std::string_view typed) {
  static constexpr std::string_view alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  static constexpr std::string_view enDash = "\u2013";
  std::string kept;
  for (size_t i = 0; i < typed.size();) {
    // The en dash takes several bytes in UTF-8, so it is matched whole before single bytes are
    // looked at.
    if (typed.substr(i, enDash.size()) == enDash) {
      i += enDash.size();
      continue;
    }
    char c = typed[i++];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c == ' ' || c == '-' || c == '\t' || c == '\n') continue;
    if (c == 'O') c = '0';
    if (c == 'I' || c == 'L') c = '1';
    if (alphabet.find(c) == std::string_view::npos) return std::nullopt;
    kept.push_back(c);
    if (kept.size() > 8) return std::nullopt;
  }
  if (kept.size() != 8) return std::nullopt;
  return kept.substr(0, 4) + "-" + kept.substr(4);
}

std::string QelReceiverAdminKeyStore::account(std::string_view boxId, std::string_view receiverKey) {
  return std::string(boxId) + " via " + std::string(receiverKey);
}

void QelReceiverAdminMemoryKeys::code(const std::string& account, Found done) {
  std::optional<std::string> found;
  {
    std::lock_guard lock(mutex_);
    if (const auto entry = codes_.find(account); entry != codes_.end()) found = entry->second;
  }
  // The mutex is released by now, as the callback may call this store again and std::mutex is not
  // recursive.
  if (done) done(std::move(found));
}

void QelReceiverAdminMemoryKeys::saveCode(const std::string& code, const std::string& account,
                                          const std::optional<std::string>&, Kept done) {
  bool kept = false;
  {
    std::lock_guard lock(mutex_);
    // The old code goes even when the save is refused, so a failed save leaves the account empty.
    codes_.erase(account);
    if (!refusesSaves_) {
      codes_[account] = code;
      kept = true;
    }
  }
  if (done) done(kept);
}

void QelReceiverAdminMemoryKeys::deleteCode(const std::string& account) {
  std::lock_guard lock(mutex_);
  codes_.erase(account);
}

void QelReceiverAdminMemoryKeys::setRefusesSaves(bool refuses) {
  std::lock_guard lock(mutex_);
  refusesSaves_ = refuses;
}

std::map<std::string, std::string> QelReceiverAdminMemoryKeys::contents() const {
  std::lock_guard lock(mutex_);
  return codes_;
}
