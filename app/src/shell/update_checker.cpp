#include "shell/update_checker.h"

#include <QDesktopServices>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <exception>

#ifndef VELMAR_UPDATE_FEED_URL
#define VELMAR_UPDATE_FEED_URL ""
#endif
#ifndef VELMAR_UPDATE_HOSTS
#define VELMAR_UPDATE_HOSTS ""
#endif

namespace velmar::shell {

namespace {

constexpr int UPDATE_CHECKER_MAX_REDIRECTS = 5;

}  // namespace

UpdateFeed UpdateFeed::fromBuild() {
    UpdateFeed feed;
    const QString location = QString::fromUtf8(VELMAR_UPDATE_FEED_URL);
    if (!location.isEmpty()) feed.location = QUrl(location, QUrl::StrictMode);
    feed.hosts = updateHostList(VELMAR_UPDATE_HOSTS);
    return feed;
}

void followTrustedRedirects(QNetworkReply* reply, std::vector<std::string> hosts, std::function<void()> refused) {
    QObject::connect(reply, &QNetworkReply::redirected, reply,
                     [reply, hosts = std::move(hosts), refused = std::move(refused)](const QUrl& target) {
                         const QUrl resolved = reply->url().resolved(target);
                         if (isTrustedManifestURL(resolved, hosts)) {
                             Q_EMIT reply->redirectAllowed();
                             return;
                         }
                         if (refused) refused();
                         reply->abort();
                     });
}

UpdateChecker::UpdateChecker(Services services, QObject* parent) : QObject(parent), services_(std::move(services)) {
    if (!services_.openURL) services_.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

UpdateChecker::~UpdateChecker() {
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

bool UpdateChecker::isChecking() const { return !reply_.isNull(); }

void UpdateChecker::checkForUpdates() { start(true); }

void UpdateChecker::checkForUpdatesInBackground() { start(false); }

void UpdateChecker::start(bool manual) {
    if (!services_.feed.isSetUp()) {
        if (manual) {
            services_.prompter->ask(Alert{Alert::Style::informational, NOT_SET_UP, "", {"OK"}, 0});
        }
        Q_EMIT checkFinished();
        return;
    }
    if (reply_) {
        // One check at a time: a menu check during the background one shows that one's result.
        manual_ = manual_ || manual;
        return;
    }
    manual_ = manual;
    redirectRefused_ = false;
    tooLarge_ = false;
    QNetworkAccessManager* network = services_.network;
    if (network == nullptr) {
        if (ownNetwork_ == nullptr) ownNetwork_ = new QNetworkAccessManager(this);
        network = ownNetwork_;
    }
    QNetworkRequest request(services_.feed.location);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(UPDATE_CHECKER_MAX_REDIRECTS);
    request.setTransferTimeout(TIMEOUT_MS);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    reply_ = network->get(request);
    QNetworkReply* reply = reply_;
    followTrustedRedirects(reply, services_.feed.hosts, [this] { redirectRefused_ = true; });
    connect(reply, &QNetworkReply::downloadProgress, this, [this, reply](qint64 received, qint64 total) {
        if (received > MANIFEST_LIMIT || total > MANIFEST_LIMIT) {
            tooLarge_ = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, &UpdateChecker::finish);
}

void UpdateChecker::finish() {
    QNetworkReply* reply = reply_;
    if (reply == nullptr) return;
    reply_ = nullptr;
    reply->deleteLater();

    std::optional<UpdateManifest> manifest;
    std::string failure;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (redirectRefused_) {
        failure = "The update server sent Velmar to an address it does not trust.";
    } else if (tooLarge_) {
        failure = "The update information is larger than expected.";
    } else if (status != 0 && status != 200) {
        failure = "The update server answered with status " + std::to_string(status) + ".";
    } else if (reply->error() != QNetworkReply::NoError) {
        failure = reply->errorString().toStdString();
    } else if (status != 200) {
        failure = "The update server gave no answer.";
    } else if (!isTrustedManifestURL(reply->url(), services_.feed.hosts)) {
        failure = "The update server sent Velmar to an address it does not trust.";
    } else {
        const QByteArray body = reply->readAll();
        try {
            if (body.size() > MANIFEST_LIMIT) throw UpdateManifestError("The update information is larger than expected.");
            manifest = UpdateManifest::decode(body.toStdString());
            if (manifest->downloadURL.scheme().toLower() != QLatin1String("https")) {
                throw UpdateManifestError("The update information names a download page that is not secure.");
            }
            if (!compareVersions(manifest->version, services_.currentVersion)) {
                throw UpdateManifestError("The update information names a version Velmar cannot read.");
            }
        } catch (const UpdateManifestError& error) {
            manifest.reset();
            failure = error.what();
        }
    }
    showResult(manifest, failure);
    Q_EMIT checkFinished();
}

void UpdateChecker::showResult(const std::optional<UpdateManifest>& manifest, const std::string& failure) {
    if (!manifest) {
        if (manual_) {
            services_.prompter->ask(Alert{Alert::Style::warning, "Could not check for updates.", failure, {"OK"}, 0});
        }
        return;
    }
    const bool newer = compareVersions(manifest->version, services_.currentVersion).value_or(0) > 0;
    if (!newer) {
        if (manual_) services_.prompter->ask(Alert{Alert::Style::informational, "Velmar is up to date.", "", {"OK"}, 0});
        return;
    }
    const int answer = services_.prompter->ask(Alert{Alert::Style::informational,
                                                     "Velmar " + manifest->version + " is available.",
                                                     manifest->releaseNotes,
                                                     {"Open Download Page", "Later"},
                                                     0});
    if (answer == 0) services_.openURL(manifest->downloadURL);
}

}  // namespace velmar::shell
