// Every test of this suite builds widgets, and ctest runs each test in a process of its own: the
// QApplication is made before the first test, whichever runs.
#include <gtest/gtest.h>

#include "tests/support/app_fixtures.h"

namespace {

class WidgetsEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override { qelEnsureWidgetsTestApplication(); }
};

[[maybe_unused]] ::testing::Environment* const kWidgets =
    ::testing::AddGlobalTestEnvironment(new WidgetsEnvironment);

}  // namespace
