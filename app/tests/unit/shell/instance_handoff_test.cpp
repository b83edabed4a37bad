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
