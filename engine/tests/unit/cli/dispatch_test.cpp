#include "cli/dispatch.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "cli/option_table.h"
#include "cli/print_document.h"
#include "core/engine_error.h"

namespace velmar::cli {
namespace dispatch_test {

TEST(Dispatch, CommandsWithoutHandlerFailAsNotAvailable) {
    try {
        run_command(text::Json{{"cmd", "no-such-command"}});
        FAIL() << "expected a failure";
    } catch (const EngineError& error) {
        EXPECT_EQ(error.kind(), "ValueError");
        EXPECT_EQ(error.message(), "The 'no-such-command' command is not available in this build.");
    }
}

TEST(Dispatch, BuiltHandlersAreFoundByCommandName) {
    EXPECT_NE(find_handler("presets"), nullptr);
    EXPECT_NE(find_handler("encode"), nullptr);
    EXPECT_EQ(find_handler("no-such-command"), nullptr);
}

TEST(PrintDocument, FollowsTheCommandsNonFinitePolicy) {
    const text::Json document = {{"value", std::numeric_limits<double>::quiet_NaN()}};

    testing::internal::CaptureStdout();
    EXPECT_THROW(print_document("analyze", document), EngineError);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    testing::internal::CaptureStdout();
    print_document("master", document);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "{\"value\": NaN}\n");
}

}  // namespace
}  // namespace velmar::cli
