// Registers the view test environment for a view test program.
#include "view_test.h"

namespace {
[[maybe_unused]] ::testing::Environment* const VIEW_TEST_ENVIRONMENT =
    ::testing::AddGlobalTestEnvironment(new velmar::ui::testing::ViewTestEnvironment);
}  // namespace
