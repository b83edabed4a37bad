// Registers the Qt application every engine test needs.
#include "engine_test_support.h"

namespace {
[[maybe_unused]] ::testing::Environment* const QT_APPLICATION =
    ::testing::AddGlobalTestEnvironment(new velmar::playback::testing::QtApplicationEnvironment);
}  // namespace
