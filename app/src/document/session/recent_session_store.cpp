#include "document/session/recent_session_store.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace velmar::document {

namespace {

// The stored list as texts; none when the value is not a list of texts. The INI form of the
// preferences gives a one-entry list back as a plain text, which is read as that one entry.
std::optional<QStringList> recentStoreReadPaths(const QVariant& value) {
    if (!value.isValid()) return QStringList{};
    if (value.typeId() == QMetaType::QStringList) return value.toStringList();
    if (value.typeId() == QMetaType::QString) return QStringList{value.toString()};
    if (value.typeId() == QMetaType::QVariantList) {
        QStringList paths;
        for (const QVariant& item : value.toList()) {
            if (item.typeId() != QMetaType::QString) return std::nullopt;
            paths << item.toString();
        }
        return paths;
    }
    return std::nullopt;
}

// Sessions only, each in its standard form, the first of equal entries kept, at most ten.
std::vector<QUrl> recentStoreNormalized(const std::vector<QUrl>& list) {
    std::vector<QUrl> result;
    for (const QUrl& url : list) {
        if (!RecentSessionStore::qualifies(url)) continue;
        const QUrl standard = RecentSessionStore::standardized(url);
        if (std::find(result.begin(), result.end(), standard) != result.end()) continue;
        result.push_back(standard);
        if (result.size() == static_cast<size_t>(RecentSessionStore::LIMIT)) break;
    }
    return result;
}

std::vector<QUrl> recentStoreLoad(QSettings& defaults, const char* key, bool& unreadable) {
    const std::optional<QStringList> paths = recentStoreReadPaths(defaults.value(QString::fromLatin1(key)));
    unreadable = !paths.has_value();
    std::vector<QUrl> list;
    if (paths) {
        // A relative path would name a different file depending on where Velmar started.
        for (const QString& path : *paths) {
            if (QDir::isAbsolutePath(path)) list.push_back(QUrl::fromLocalFile(path));
        }
    }
    return recentStoreNormalized(list);
}

}  // namespace

RecentSessionStore::RecentSessionStore(QSettings& defaults, QObject* parent) : QObject(parent), defaults_(defaults) {
    pinned_ = recentStoreLoad(defaults_, PINNED_KEY, pinnedUnreadable_);
    urls_ = recentStoreLoad(defaults_, RECENT_KEY, recentUnreadable_);
}

RecentSessionStore& RecentSessionStore::shared() {
    static QSettings defaults;
    static RecentSessionStore store(defaults);
    return store;
}

bool RecentSessionStore::qualifies(const QUrl& url) {
    if (!url.isLocalFile()) return false;
    return QFileInfo(standardized(url).toLocalFile()).suffix().compare(QStringLiteral("velmar"), Qt::CaseInsensitive) == 0;
}

QUrl RecentSessionStore::standardized(const QUrl& url) {
    if (!url.isLocalFile()) return url;
    return QUrl::fromLocalFile(QDir::cleanPath(url.toLocalFile()));
}

void RecentSessionStore::setUrls(std::vector<QUrl> urls) {
    if (urls == urls_) return;
    urls_ = std::move(urls);
    Q_EMIT urlsChanged();
}

void RecentSessionStore::setPinned(std::vector<QUrl> pinned) {
    if (pinned == pinned_) return;
    pinned_ = std::move(pinned);
    Q_EMIT pinnedChanged();
}

void RecentSessionStore::note(const QUrl& url) {
    if (!qualifies(url)) return;
    std::vector<QUrl> list{url};
    list.insert(list.end(), urls_.begin(), urls_.end());
    setUrls(recentStoreNormalized(list));
    writeList(RECENT_KEY, RECENT_UNREADABLE_KEY, recentUnreadable_, urls_);
}

void RecentSessionStore::togglePin(const QUrl& url) {
    const QUrl standard = standardized(url);
    if (!qualifies(standard)) return;
    if (std::find(pinned_.begin(), pinned_.end(), standard) != pinned_.end()) {
        std::vector<QUrl> rest;
        std::copy_if(pinned_.begin(), pinned_.end(), std::back_inserter(rest),
                     [&](const QUrl& entry) { return entry != standard; });
        setPinned(std::move(rest));
    } else {
        std::vector<QUrl> list{standard};
        list.insert(list.end(), pinned_.begin(), pinned_.end());
        setPinned(recentStoreNormalized(list));
    }
    writeList(PINNED_KEY, PINNED_UNREADABLE_KEY, pinnedUnreadable_, pinned_);
}

void RecentSessionStore::remove(const QUrl& url) {
    const QUrl standard = standardized(url);
    const auto without = [&](const std::vector<QUrl>& list) {
        std::vector<QUrl> rest;
        std::copy_if(list.begin(), list.end(), std::back_inserter(rest),
                     [&](const QUrl& entry) { return entry != standard; });
        return rest;
    };
    setPinned(without(pinned_));
    writeList(PINNED_KEY, PINNED_UNREADABLE_KEY, pinnedUnreadable_, pinned_);
    setUrls(without(urls_));
    writeList(RECENT_KEY, RECENT_UNREADABLE_KEY, recentUnreadable_, urls_);
}

void RecentSessionStore::writeList(const char* key, const char* unreadableKey, bool& unreadable,
                                   const std::vector<QUrl>& list) {
    if (unreadable) {
        // Keep what could not be read instead of losing it to the overwrite.
        defaults_.setValue(QString::fromLatin1(unreadableKey), defaults_.value(QString::fromLatin1(key)));
        unreadable = false;
    }
    QStringList paths;
    for (const QUrl& url : list) paths << url.toLocalFile();
    defaults_.setValue(QString::fromLatin1(key), paths);
}

}  // namespace velmar::document
