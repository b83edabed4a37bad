#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "cli/engine_runner.h"
#include "cli/tested_programs.h"

namespace velmar::test {
namespace command_line_cli_test {

struct ArgumentErrorCase {
    std::vector<std::string> args;
    std::string last_line;
};

// Argument errors end the run with status 2, nothing on standard output, the usage first and the
// reason last on standard error. The reasons themselves are the option parser's unit tests.
TEST(EngineCommandLine, ArgumentErrorsExitTwoWithUsageAndReason) {
    const std::vector<ArgumentErrorCase> cases = {
        {{}, "velmar-engine: error: the following arguments are required: cmd"},
        {{"analyze", "x.wav", "--processing-revision", "4"},
         "velmar-engine analyze: error: argument --processing-revision: invalid choice: 4 (choose from 1, 2, 3)"},
        {{"master", "a", "b", "--trim-start=-inf"},
         "velmar-engine master: error: argument --trim-start: non-finite value not allowed: '-inf'"},
    };
    for (const ArgumentErrorCase& c : cases) {
        const RunResult result = run_engine(c.args);
        SCOPED_TRACE(c.last_line);
        EXPECT_EQ(result.exit_status, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.last_err_line(), c.last_line);
        EXPECT_EQ(result.err.rfind("usage: velmar-engine", 0), 0u) << result.err;
    }
}

// Command lines the parser accepts: whatever the handler then does with the missing input files,
// the run is no argument error, prints nothing and ends with a failure line.
TEST(EngineCommandLine, AcceptedCommandLinesReachTheirHandler) {
    const std::string missing = "/nonexistent/velmar/input.wav";
    const std::vector<std::vector<std::string>> cases = {
        {"master", missing, "/nonexistent/velmar/out.wav", "--trim-start=-0.5"},
        {"master", missing, "/nonexistent/velmar/out.wav", "--trim-start", "-0.5", "--intensity", "1.7"},
        {"master", missing, "/nonexistent/velmar/out.wav", "--intensity", "-0.2", "--true-peak-lock",
         "--no-true-peak-lock"},
        {"master", "--trim-end", " 1.25 ", missing, "/nonexistent/velmar/out.wav", "--bitdepth=16"},
        {"analyze", missing, "--trim-start", "\t2e-1\n", "--processing-revision", "3"},
        {"repair", missing, "/nonexistent/velmar/out.wav", "--de-clip-threshold", "-0.5", "--clip-only"},
    };
    const std::regex failure_line(R"([A-Za-z_][A-Za-z0-9_.]*(Error|Exception)(: .*)?)");
    for (const std::vector<std::string>& args : cases) {
        const RunResult result = run_engine(args);
        SCOPED_TRACE(args.front() + " " + args.back());
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(std::regex_match(result.last_err_line(), failure_line)) << result.err;
        EXPECT_EQ(result.err.find("usage:"), std::string::npos);
    }
}

TEST(EngineCommandLine, ProgramNameComesFromArgvZero) {
    const RunResult result = run_program(engine_program(), {"analyze"}, "/opt/tools/renamed-engine");
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_EQ(result.last_err_line(), "renamed-engine analyze: error: the following arguments are required: input");
    EXPECT_EQ(result.err.rfind("usage: renamed-engine analyze", 0), 0u);
}

TEST(EngineCommandLine, HelpGoesToStandardOutputWithStatusZero) {
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"-h"}, {"--help"}, {"master", "--help"}, {"encode", "a", "-h"}}) {
        const RunResult result = run_engine(args);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out.rfind("usage: velmar-engine", 0), 0u) << result.out;
    }
}

}  // namespace
}  // namespace velmar::test
