#include "exporting/export_tool_run.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>

#include "bridge/child_process.h"
#include "unit/exporting/export_test_support.h"

namespace velmar::exporting {
namespace export_tool_run_test {

using test::ScratchFolder;

TEST(ExportToolRun, ASilentFailureGivesItsExitStatusAndAnEmptyText) {
    ScratchFolder scratch;
    test::writeScript(scratch.file("tool"), "exit 3");
    const ExportToolOutcome outcome = runExportTool(scratch.file("tool"), {});
    EXPECT_EQ(outcome.code, 3);
    const ExportError error = exportToolError(outcome, "MP3 encoder failed.");
    EXPECT_EQ(error.code(), 3);
    EXPECT_EQ(error.description(), "");
}

TEST(ExportToolRun, StandardErrorIsTakenUnchanged) {
    ScratchFolder scratch;
    test::writeScript(scratch.file("tool"), "printf '  first line\\nlast line\\n' >&2; exit 2");
    const ExportError error = exportToolError(runExportTool(scratch.file("tool"), {}), "AAC encoder failed.");
    EXPECT_EQ(error.code(), 2);
    EXPECT_EQ(error.description(), "  first line\nlast line\n");
}

TEST(ExportToolRun, TextThatIsNotUtf8GivesTheFixedSentence) {
    ScratchFolder scratch;
    test::writeScript(scratch.file("tool"), "printf 'bad \\377 byte' >&2; exit 1");
    const ExportError error = exportToolError(runExportTool(scratch.file("tool"), {}), "AAC encoder failed.");
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.description(), "AAC encoder failed.");
}

TEST(ExportToolRun, MoreErrorTextThanAPipeHoldsDoesNotStall) {
    ScratchFolder scratch;
    // 1 MiB of "x" lines, sixteen times a pipe's default capacity, written before the tool ends.
    test::writeScript(scratch.file("tool"), "head -c 1048576 /dev/zero | tr '\\0' 'x' >&2; exit 4");
    const ExportToolOutcome outcome = runExportTool(scratch.file("tool"), {});
    EXPECT_EQ(outcome.code, 4);
    EXPECT_EQ(outcome.standardError, std::string(1048576, 'x'));
}

TEST(ExportToolRun, ASignalGivesOneHundredTwentyEightPlusItsNumber) {
    ScratchFolder scratch;
    test::writeScript(scratch.file("tool"), "kill -KILL $$");
    EXPECT_EQ(runExportTool(scratch.file("tool"), {}).code, 128 + SIGKILL);
}

TEST(ExportToolRun, TheRegisteredProcessCanBeTerminated) {
    ScratchFolder scratch;
    // exec: the shell becomes sleep, so the signal reaches the program that is waited for.
    test::writeScript(scratch.file("tool"), "exec sleep 30");
    std::atomic<int> registered = 0;
    const ExportToolOutcome outcome =
        runExportTool(scratch.file("tool"), {}, {}, [&](const std::shared_ptr<bridge::ChildProcess>& child) {
            ++registered;
            EXPECT_TRUE(child->isRunning());
            child->terminate();
        });
    EXPECT_EQ(registered, 1);
    EXPECT_EQ(outcome.code, 128 + SIGTERM);
}

TEST(ExportToolRun, ArgumentsArriveAsGivenAndInputIsEmpty) {
    ScratchFolder scratch;
    // Each argument on a line of its own; a shell would have split or expanded these.
    test::writeScript(scratch.file("tool"),
                      "for a in \"$@\"; do printf '%s\\n' \"$a\" >&2; done\n"
                      "if read -r line; then echo 'had input' >&2; exit 9; fi\n"
                      "printf 'LC_ALL=%s\\n' \"$LC_ALL\" >&2");
    const ExportToolOutcome outcome =
        runExportTool(scratch.file("tool"), {"-b", "two words", "$HOME", "*"}, {{"LC_ALL", "C.UTF-8"}});
    EXPECT_EQ(outcome.code, 0);
    EXPECT_EQ(outcome.standardError, "-b\ntwo words\n$HOME\n*\nLC_ALL=C.UTF-8\n");
}

TEST(ExportToolRun, AProgramThatCannotStartThrowsTheSystemError) {
    ScratchFolder scratch;
    EXPECT_THROW(runExportTool(scratch.file("missing"), {}), std::system_error);
}

}  // namespace export_tool_run_test
}  // namespace velmar::exporting
