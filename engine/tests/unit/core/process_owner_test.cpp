#include "core/process_owner.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <fstream>
#include <sstream>
#include <string>

namespace velmar {
namespace process_owner_test {

// Field 22 of /proc/self/stat, read here the plain way: after the last ')' the fields are
// blank-separated, the state being field 3.
std::uint64_t own_start_ticks_from_proc() {
    std::ifstream in("/proc/self/stat");
    std::string line;
    std::getline(in, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int number = 3; number <= 22; ++number) fields >> field;
    return std::stoull(field);
}

TEST(ProcessOwner, TheOwnTagIsThePidAndTheStartTimeInProc) {
    const std::string expected = std::to_string(::getpid()) + "-" + std::to_string(own_start_ticks_from_proc());
    EXPECT_EQ(own_owner_tag(), expected);
    EXPECT_EQ(process_start_ticks(::getpid()), own_start_ticks_from_proc());
}

TEST(ProcessOwner, TagsReadBackAndOtherTextsAreRefused) {
    const auto read = parse_owner_tag("123-456");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->pid, 123);
    EXPECT_EQ(read->start_ticks, 456u);
    EXPECT_EQ(owner_tag(*read), "123-456");
    const auto largest = parse_owner_tag(std::to_string(INT_MAX) + "-0");
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->pid, INT_MAX);
    for (const char* text : {"", "123", "-456", "123-", "0-456", "2147483648-1", "12a-456", "123-45x", "123_456",
                             "+123-456", "123--456", " 123-456", "123-456-7"}) {
        EXPECT_FALSE(parse_owner_tag(text)) << text;
    }
}

TEST(ProcessOwner, AnOwnerHasEndedWhenItsIdIsFreeOrTakenByAProcessStartedAnotherTime) {
    const pid_t self = ::getpid();
    const std::uint64_t start = own_start_ticks_from_proc();
    EXPECT_FALSE(owner_has_ended({self, start}));
    EXPECT_TRUE(owner_has_ended({self, start + 1}));
    EXPECT_TRUE(owner_has_ended({self, start - 1}));
    // Without a start time only the id tells: a running id is taken for the owner.
    EXPECT_FALSE(owner_has_ended({self, 0}));
    // No process can have an id above the kernel's largest (at most 2^22).
    EXPECT_TRUE(owner_has_ended({INT_MAX - 1, 0}));
    EXPECT_TRUE(owner_has_ended({INT_MAX - 1, 77}));

    // A child has not ended while it runs, and has once it is reaped.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const auto child_start = process_start_ticks(child);
    ASSERT_TRUE(child_start);
    EXPECT_FALSE(owner_has_ended({child, *child_start}));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(owner_has_ended({child, *child_start}));
}

}  // namespace process_owner_test
}  // namespace velmar
