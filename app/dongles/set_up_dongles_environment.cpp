/*
 * Answers the guide's questions about its receiver afresh at each call, from the admin client and
 * the configured sources, and copes with either having gone.
 */
#include "app/dongles/set_up_dongles_environment.h"

#include "world/world.h"

using Access = QelReceiverAdmin::Access;

const QelReceiverAdminState* QelDonglesGuideEnvironment::state() const {
  return admin && admin->state() ? &*admin->state() : nullptr;
}

std::optional<QelReceiver> QelDonglesGuideEnvironment::receiver() const {
  if (!world) return std::nullopt;
  return QelReceiver::find(world->networkConfigs(), receiverId);
}

// The configured name wins over the one in the receiver's hello; the last resort still reads well
// inside a sentence.
std::string QelDonglesGuideEnvironment::receiverName() const {
  if (const auto found = receiver()) return found->name;
  if (admin && admin->hello() && admin->hello()->receiver.name) return *admin->hello()->receiver.name;
  return "the receiver";
}

bool QelDonglesGuideEnvironment::canChange() const {
  return admin && admin->connection().isReady() && admin->access() == Access::authorized;
}
