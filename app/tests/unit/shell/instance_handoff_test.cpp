// One copy per user: the lock decides who runs, a later start's files reach the running copy over
// its socket (which only this user can open), and command-line names become absolute paths.
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "shell/instance_handoff.h"

namespace velmar::shell {
namespace instance_handoff_test {

TEST(InstanceHandoff, OnlyOneHolderOfTheLockAtATime) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    bool held = true;
    auto first = InstanceLock::acquire(folder, held);
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(held);
    auto second = InstanceLock::acquire(folder, held);
    EXPECT_FALSE(second.has_value());
    EXPECT_TRUE(held);
    first.reset();
    auto third = InstanceLock::acquire(folder, held);
    EXPECT_TRUE(third.has_value());
    // A folder that does not exist gives no lock, and says nobody holds it.
    EXPECT_FALSE(InstanceLock::acquire(folder + "/missing", held).has_value());
    EXPECT_FALSE(held);
}

TEST(InstanceHandoff, FilesReachTheRunningCopyInOrder) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    InstanceServer server;
    ASSERT_TRUE(server.listen(folder));
    struct stat info {};
    ASSERT_EQ(::stat(InstanceServer::socketPath(folder).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "only this user may connect";

    for (const std::vector<std::string>& sent :
         {std::vector<std::string>{"/m/a song.wav", "/m/ü/b.flac"}, std::vector<std::string>{}}) {
        std::optional<std::vector<std::string>> received;
        const auto connection = QObject::connect(&server, &InstanceServer::filesReceived,
                                                 [&](const std::vector<std::string>& paths) { received = paths; });
        auto client = std::async(std::launch::async, [&] { return handOverToRunningInstance(folder, sent, 5000); });
        QElapsedTimer timer;
        timer.start();
        while (client.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready && timer.elapsed() < 5000) {
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(client.get());
        ASSERT_TRUE(received.has_value());
        EXPECT_EQ(*received, sent);
        QObject::disconnect(connection);
    }
}

// A later start while the running copy quits: the copy takes no files (they would go with it)
// and closes its socket, and the start takes the lock as soon as the copy lets it go. A copy
// that is not quitting takes the files as before, and the start ends.
TEST(InstanceHandoff, ACopyThatIsQuittingTakesNoFilesAndTheLaterStartRunsItself) {
    for (const bool quitting : {false, true}) {
        SCOPED_TRACE(quitting);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::string folder = dir.path().toStdString();
        bool held = true;
        std::optional<InstanceLock> running = InstanceLock::acquire(folder, held);
        ASSERT_TRUE(running.has_value());
        InstanceServer server;
        ASSERT_TRUE(server.listen(folder));
        server.setAccepting([quitting] { return !quitting; });
        std::optional<std::vector<std::string>> received;
        QObject::connect(&server, &InstanceServer::filesReceived,
                         [&](const std::vector<std::string>& paths) { received = paths; });
        int pauses = 0;
        // The running copy ends at the start's first pause (the lock is the copy's last hold).
        auto start = std::async(std::launch::async, [&] {
            return handOverOrTakeOver(folder, {"/m/a.wav"}, 5000, [&] {
                ++pauses;
                running.reset();
            });
        });
        QElapsedTimer timer;
        timer.start();
        while (start.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready && timer.elapsed() < 5000) {
            QCoreApplication::processEvents();
        }
        const InstanceStart outcome = start.get();
        struct stat info {};
        const bool listening = ::stat(InstanceServer::socketPath(folder).c_str(), &info) == 0;
        if (quitting) {
            EXPECT_FALSE(outcome.handedOver);
            EXPECT_TRUE(outcome.lock.has_value());
            EXPECT_EQ(pauses, 1);
            EXPECT_FALSE(received.has_value());
            EXPECT_FALSE(listening) << "a quitting copy closes its socket";
        } else {
            EXPECT_TRUE(outcome.handedOver);
            EXPECT_FALSE(outcome.lock.has_value());
            EXPECT_EQ(pauses, 0);
            EXPECT_EQ(received, std::optional<std::vector<std::string>>({"/m/a.wav"}));
            EXPECT_TRUE(listening);
        }
    }
}

// Without anybody listening: a free lock is taken at once; a lock that stays held past the time
// limit gives neither a hand-over nor a lock (the start says the copy did not answer).
TEST(InstanceHandoff, WithNobodyListeningTheLockDecides) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    int pauses = 0;
    const auto count = [&] { ++pauses; };
    {
        const InstanceStart free = handOverOrTakeOver(folder, {"/m/a.wav"}, 0, count);
        EXPECT_FALSE(free.handedOver);
        EXPECT_TRUE(free.lock.has_value());
    }
    bool held = false;
    const std::optional<InstanceLock> other = InstanceLock::acquire(folder, held);
    ASSERT_TRUE(other.has_value());
    const InstanceStart blocked = handOverOrTakeOver(folder, {"/m/a.wav"}, 0, count);
    EXPECT_FALSE(blocked.handedOver);
    EXPECT_FALSE(blocked.lock.has_value());
    EXPECT_EQ(pauses, 0);
}

TEST(InstanceHandoff, NobodyListeningFailsWithinTheTimeLimit) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(handOverToRunningInstance(dir.path().toStdString(), {"/m/a.wav"}, 200));
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST(InstanceHandoff, CommandLineNamesBecomeAbsolutePaths) {
    const std::string here = std::filesystem::current_path().string();
    const struct {
        std::string argument;
        std::optional<std::string> path;
    } cases[] = {
        {"/music/a.wav", "/music/a.wav"},
        {"song.wav", here + "/song.wav"},
        {"./x/../song.wav", here + "/song.wav"},
        {"file:///music/b%20c.wav", "/music/b c.wav"},
        {"https://example.org/a.wav", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> paths = absoluteDocumentPaths({c.argument});
        if (c.path) {
            ASSERT_EQ(paths.size(), 1u) << c.argument;
            EXPECT_EQ(paths[0], *c.path) << c.argument;
        } else {
            EXPECT_TRUE(paths.empty()) << c.argument;
        }
    }
}

}  // namespace instance_handoff_test
}  // namespace velmar::shell
