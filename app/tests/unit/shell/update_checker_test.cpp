// Update checks without the network: the trust rule of manifest locations, the manifest record,
// version order, and the checker against scripted replies (results, redirects, failures).
#include <QCoreApplication>
#include <QNetworkRequest>
#include <QUrl>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/update_checker.h"
#include "shell/update_manifest.h"
#include "text/json_text.h"
#include "unit/shell/fake_network.h"
#include "unit/shell/shell_fakes.h"

namespace velmar::shell {
namespace update_checker_test {

using fake_network::FakeNetwork;
using shell_fakes::ScriptedPrompter;

const std::vector<std::string> HOSTS = {"releases.velmar.test", "www.velmar.test"};

TEST(UpdateManifestURL, OnlyTheManifestOnATrustedHostOverHttpsIsTrusted) {
    const struct {
        const char* url;
        bool trusted;
    } cases[] = {
        {"https://releases.velmar.test/releases/latest.json", true},
        {"HTTPS://releases.velmar.test:443/releases/latest.json", true},
        {"https://WWW.Velmar.Test/releases/latest.json", true},
        {"http://releases.velmar.test/releases/latest.json", false},
        {"https://elsewhere.test/releases/latest.json", false},
        {"https://releases.velmar.test.elsewhere.test/releases/latest.json", false},
        {"https://user@releases.velmar.test/releases/latest.json", false},
        {"https://user:secret@releases.velmar.test/releases/latest.json", false},
        {"https://:secret@releases.velmar.test/releases/latest.json", false},
        {"https://releases.velmar.test:8443/releases/latest.json", false},
        {"https://releases.velmar.test/releases/latest.json?v=2", false},
        {"https://releases.velmar.test/releases/latest.json#top", false},
        {"https://releases.velmar.test/Releases/latest.json", false},
        {"https://releases.velmar.test/releases/latest.json/", false},
        {"https://releases.velmar.test/releases/other.json", false},
        {"https://releases.velmar.test/", false},
        {"/releases/latest.json", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isTrustedManifestURL(QUrl(QString::fromLatin1(c.url)), HOSTS), c.trusted) << c.url;
    }
    // A build without hosts trusts nothing.
    EXPECT_FALSE(isTrustedManifestURL(QUrl(QStringLiteral("https://releases.velmar.test/releases/latest.json")), {}));
}

TEST(UpdateManifestURL, HostSettingSplitsOnCommasAndBlanks) {
    EXPECT_EQ(updateHostList(""), std::vector<std::string>{});
    EXPECT_EQ(updateHostList("a.test, b.test"), (std::vector<std::string>{"a.test", "b.test"}));
    EXPECT_EQ(updateHostList("a.test;b.test"), (std::vector<std::string>{"a.test", "b.test"}));
}

constexpr const char* MANIFEST =
    R"({"version": "1.22.0", "build": "20270101.1", "downloadURL": "https://www.velmar.test/download",)"
    R"( "releaseNotes": "Faster exports.", "publishedAt": "2027-01-01T10:00:00Z", "minimumMacOS": "13.0",)"
    R"( "sha256": "ab12"})";

TEST(UpdateManifestRecord, ReadsAllSevenFieldsAndIgnoresUnknownKeys) {
    const UpdateManifest manifest = UpdateManifest::decode(MANIFEST);
    EXPECT_EQ(manifest.version, "1.22.0");
    EXPECT_EQ(manifest.build, "20270101.1");
    EXPECT_EQ(manifest.downloadURL, QUrl(QStringLiteral("https://www.velmar.test/download")));
    EXPECT_EQ(manifest.releaseNotes, "Faster exports.");
    EXPECT_EQ(manifest.publishedAt, "2027-01-01T10:00:00Z");
    EXPECT_EQ(manifest.minimumMacOS, "13.0");
    EXPECT_EQ(manifest.sha256, "ab12");
    std::string withExtra = MANIFEST;
    withExtra.insert(1, R"("channel": "beta", "size": 12, )");
    EXPECT_EQ(UpdateManifest::decode(withExtra), manifest);
    // Written back, every key is there and it reads the same.
    EXPECT_EQ(UpdateManifest::decode(manifest.encode()), manifest);
}

TEST(UpdateManifestRecord, AMissingKeyOrAWrongTypeFails) {
    const std::string keys[] = {"version", "build", "downloadURL", "releaseNotes", "publishedAt", "minimumMacOS", "sha256"};
    for (const std::string& key : keys) {
        text::Json without = text::parse_json(MANIFEST);
        without.erase(key);
        EXPECT_THROW(UpdateManifest::decode(without.dump()), UpdateManifestError) << "without " << key;
        text::Json wrong = text::parse_json(MANIFEST);
        wrong[key] = 1;
        EXPECT_THROW(UpdateManifest::decode(wrong.dump()), UpdateManifestError) << key << " as a number";
        wrong[key] = nullptr;
        EXPECT_THROW(UpdateManifest::decode(wrong.dump()), UpdateManifestError) << key << " as null";
    }
    for (const char* text : {"", "[]", "\"1.22.0\"", "{", "{\"version\": \"1.22.0\"}"}) {
        EXPECT_THROW(UpdateManifest::decode(text), UpdateManifestError) << text;
    }
}

TEST(UpdateVersions, CompareNumberByNumber) {
    const struct {
        const char* a;
        const char* b;
        std::optional<int> order;
    } cases[] = {
        {"1.22.0", "1.21.0", 1}, {"1.21.0", "1.21.0", 0}, {"1.21", "1.21.0", 0}, {"1.9.0", "1.10.0", -1},
        {"2", "1.99.99", 1},     {"1.21.0-beta", "1.21.0", std::nullopt}, {"", "1.0", std::nullopt},
        {"1..0", "1.0", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

class UpdateCheckerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QCoreApplication::instance() == nullptr) GTEST_SKIP() << "needs the test program's application";
    }
    UpdateChecker& make(const std::string& feed = "https://releases.velmar.test/releases/latest.json") {
        UpdateChecker::Services s;
        s.prompter = &prompter;
        s.feed.location = QUrl(QString::fromStdString(feed));
        s.feed.hosts = HOSTS;
        s.currentVersion = "1.21.0";
        s.network = &network;
        s.openURL = [this](const QUrl& url) { opened.push_back(url); };
        checker = std::make_unique<UpdateChecker>(std::move(s));
        return *checker;
    }
    static std::string manifestFor(const std::string& version, const std::string& download) {
        text::Json record = text::parse_json(MANIFEST);
        record["version"] = version;
        record["downloadURL"] = download;
        return record.dump();
    }

    ScriptedPrompter prompter;
    FakeNetwork network;
    std::vector<QUrl> opened;
    std::unique_ptr<UpdateChecker> checker;
};

TEST_F(UpdateCheckerTest, ANewerVersionOffersTheDownloadPage) {
    make().checkForUpdates();
    ASSERT_EQ(network.requests.size(), 1u);
    EXPECT_EQ(network.requests[0].url(), QUrl(QStringLiteral("https://releases.velmar.test/releases/latest.json")));
    EXPECT_EQ(network.requests[0].attribute(QNetworkRequest::RedirectPolicyAttribute).toInt(),
              int(QNetworkRequest::UserVerifiedRedirectPolicy));
    prompter.answers = {0};
    network.replies[0]->respond(200, QByteArray::fromStdString(manifestFor("1.22.0", "https://www.velmar.test/get")));
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].message, "Velmar 1.22.0 is available.");
    EXPECT_EQ(prompter.asked[0].buttons, (std::vector<std::string>{"Open Download Page", "Later"}));
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl(QStringLiteral("https://www.velmar.test/get"))});
    EXPECT_FALSE(checker->isChecking());
    // "Later" opens nothing.
    checker->checkForUpdates();
    prompter.answers = {1};
    network.replies[1]->respond(200, QByteArray::fromStdString(manifestFor("1.22.0", "https://www.velmar.test/get")));
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(UpdateCheckerTest, ManualResultsAreAlwaysShownBackgroundOnesOnlyWhenNewer) {
    const struct {
        bool manual;
        int status;
        std::string body;
        std::string message;  // empty: nothing shown
        std::string reason;
    } cases[] = {
        {true, 200, manifestFor("1.21.0", "https://www.velmar.test/get"), "Velmar is up to date.", ""},
        {true, 200, manifestFor("1.20.5", "https://www.velmar.test/get"), "Velmar is up to date.", ""},
        {true, 404, "", "Could not check for updates.", "The update server answered with status 404."},
        {true, 200, "{}", "Could not check for updates.", "The update information has no \"version\"."},
        {true, 200, manifestFor("1.22.0", "http://www.velmar.test/get"), "Could not check for updates.",
         "The update information names a download page that is not secure."},
        {true, 200, std::string(size_t(UpdateChecker::MANIFEST_LIMIT + 1), ' '), "Could not check for updates.",
         "The update information is larger than expected."},
        {false, 200, manifestFor("1.21.0", "https://www.velmar.test/get"), "", ""},
        {false, 404, "", "", ""},
        {false, 200, "not json", "", ""},
        {false, 200, manifestFor("1.22.0", "https://www.velmar.test/get"), "Velmar 1.22.0 is available.", ""},
    };
    make();
    for (const auto& c : cases) {
        prompter.asked.clear();
        prompter.answers = {1};
        if (c.manual) {
            checker->checkForUpdates();
        } else {
            checker->checkForUpdatesInBackground();
        }
        network.replies.back()->respond(c.status, QByteArray::fromStdString(c.body));
        if (c.message.empty()) {
            EXPECT_TRUE(prompter.asked.empty()) << c.body;
        } else {
            ASSERT_EQ(prompter.asked.size(), 1u) << c.body;
            EXPECT_EQ(prompter.asked[0].message, c.message);
            if (!c.reason.empty()) {
                EXPECT_EQ(prompter.asked[0].informative, c.reason);
            }
        }
        EXPECT_TRUE(opened.empty());
    }
}

TEST_F(UpdateCheckerTest, RedirectsAreFollowedOnlyToAnotherTrustedLocation) {
    make().checkForUpdates();
    network.replies[0]->redirect(QUrl(QStringLiteral("https://www.velmar.test/releases/latest.json")));
    EXPECT_TRUE(network.replies[0]->followed);
    prompter.answers = {0};
    network.replies[0]->respond(200, QByteArray::fromStdString(manifestFor("1.21.0", "https://www.velmar.test/get")));
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].message, "Velmar is up to date.");

    for (const char* target : {"https://elsewhere.test/releases/latest.json",
                               "http://www.velmar.test/releases/latest.json",
                               "https://www.velmar.test/releases/latest.json?x=1"}) {
        prompter.asked.clear();
        prompter.answers = {0};
        checker->checkForUpdates();
        fake_network::FakeReply* reply = network.replies.back();
        reply->redirect(QUrl(QString::fromLatin1(target)));
        EXPECT_FALSE(reply->followed) << target;
        EXPECT_TRUE(reply->aborted) << target;
        ASSERT_EQ(prompter.asked.size(), 1u) << target;
        EXPECT_EQ(prompter.asked[0].message, "Could not check for updates.");
        EXPECT_EQ(prompter.asked[0].informative, "The update server sent Velmar to an address it does not trust.");
    }
    // The background check refuses as silently as it fails.
    prompter.asked.clear();
    checker->checkForUpdatesInBackground();
    network.replies.back()->redirect(QUrl(QStringLiteral("https://elsewhere.test/releases/latest.json")));
    EXPECT_TRUE(prompter.asked.empty());
}

TEST_F(UpdateCheckerTest, WithoutATrustedFeedNothingIsRequested) {
    for (const std::string& feed : {std::string(), std::string("https://elsewhere.test/releases/latest.json"),
                                   std::string("http://releases.velmar.test/releases/latest.json")}) {
        prompter.asked.clear();
        prompter.answers = {0};
        make(feed).checkForUpdates();
        ASSERT_EQ(prompter.asked.size(), 1u) << feed;
        EXPECT_EQ(prompter.asked[0].message, "Update checks are not set up in this build.");
        checker->checkForUpdatesInBackground();
        EXPECT_EQ(prompter.asked.size(), 1u);
    }
    EXPECT_TRUE(network.requests.empty());
}

TEST_F(UpdateCheckerTest, AFailedConnectionSaysWhy) {
    make().checkForUpdates();
    prompter.answers = {0};
    network.replies[0]->fail(QNetworkReply::HostNotFoundError, QStringLiteral("Host releases.velmar.test not found"));
    ASSERT_EQ(prompter.asked.size(), 1u);
    EXPECT_EQ(prompter.asked[0].message, "Could not check for updates.");
    EXPECT_EQ(prompter.asked[0].informative, "Host releases.velmar.test not found");
}

}  // namespace update_checker_test
}  // namespace velmar::shell
