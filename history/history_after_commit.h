#pragma once
// The commit actions of one batch transaction. Row writers change no memory; each appends the
// action that settles exactly what it wrote. The actions run in order after COMMIT and are dropped
// when the batch fails, so a rolled-back batch is written again whole.

#include <functional>
#include <vector>

using QelHistoryAfterCommit = std::vector<std::function<void()>>;
