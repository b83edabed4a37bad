#pragma once
// Looks for a newer Velmar: fetches the release manifest over HTTPS from the feed this build was
// made with, compares versions and offers the download page in the browser. It never downloads
// or installs anything. Redirects are followed only towards another trusted manifest location.
// A build without a feed trusts nothing and never makes a request. Main thread only.
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <string>
#include <vector>

#include "shell/prompter.h"
#include "shell/update_manifest.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace velmar::shell {

// Where the manifest is and which hosts may serve it.
struct UpdateFeed {
    QUrl location;
    std::vector<std::string> hosts;

    // The feed of this build (the build settings VELMAR_UPDATE_FEED_URL and VELMAR_UPDATE_HOSTS;
    // both empty unless the build sets them).
    static UpdateFeed fromBuild();
    // Whether checks can run at all: the location itself is trusted.
    bool isSetUp() const { return isTrustedManifestURL(location, hosts); }
};

// Lets a reply follow a redirect only when its target is a trusted manifest location; any other
// redirect is refused by ending the reply. The reply must have been made with
// QNetworkRequest::UserVerifiedRedirectPolicy. `refused` runs when a redirect was refused.
void followTrustedRedirects(QNetworkReply* reply, std::vector<std::string> hosts,
                            std::function<void()> refused = {});

class UpdateChecker final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* NOT_SET_UP = "Update checks are not set up in this build.";
    // The manifest is a small text; anything larger is refused.
    static constexpr qint64 MANIFEST_LIMIT = 64 * 1024;
    static constexpr int TIMEOUT_MS = 15000;

    struct Services {
        Prompter* prompter = nullptr;  // required
        UpdateFeed feed;
        std::string currentVersion;
        // Makes the requests; none: one of the checker's own, made at the first request.
        QNetworkAccessManager* network = nullptr;
        // Opens a page in the browser. Default: QDesktopServices::openUrl.
        std::function<void(const QUrl&)> openURL;
    };

    explicit UpdateChecker(Services services, QObject* parent = nullptr);
    ~UpdateChecker() override;

    // The menu's check: its result is always shown ("not set up", a newer version, up to date,
    // or why the check failed).
    void checkForUpdates();
    // The check after launch: shows only a newer version, never a failure.
    void checkForUpdatesInBackground();
    bool isChecking() const;

Q_SIGNALS:
    // A check ended (its result, if any, was shown).
    void checkFinished();

private:
    void start(bool manual);
    void finish();
    void showResult(const std::optional<UpdateManifest>& manifest, const std::string& failure);

    Services services_;
    QNetworkAccessManager* ownNetwork_ = nullptr;
    QPointer<QNetworkReply> reply_;
    bool manual_ = false;
    bool redirectRefused_ = false;
    bool tooLarge_ = false;
};

}  // namespace velmar::shell
