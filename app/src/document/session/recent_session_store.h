#pragma once
// The session packages the user opened or saved most recently, and the ones the user pinned,
// across launches: for the Open Recent menu and the home list of sessions. Only locations are
// kept, never session content, and nothing here looks at whether a listed file still exists (the
// caller that reopens a session does). Main thread only.
#include <QObject>
#include <QSettings>
#include <QUrl>

#include <vector>

namespace velmar::document {

class RecentSessionStore final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* RECENT_KEY = "VelmarRecentDocuments";
    static constexpr const char* PINNED_KEY = "VelmarPinnedSessions";
    // Where a stored list that could not be read is kept before the first write replaces it.
    static constexpr const char* RECENT_UNREADABLE_KEY = "VelmarRecentDocuments.unreadable";
    static constexpr const char* PINNED_UNREADABLE_KEY = "VelmarPinnedSessions.unreadable";
    static constexpr int LIMIT = 10;

    // Reads both lists from `defaults` (not owned; must outlive the store). A missing value, or
    // one that is not a list of texts, reads as an empty list; stored paths that are not
    // sessions are dropped.
    explicit RecentSessionStore(QSettings& defaults, QObject* parent = nullptr);

    // The one store of the application, on the user's standard preferences.
    static RecentSessionStore& shared();

    // A file URL whose extension, in any case, is "velmar".
    static bool qualifies(const QUrl& url);
    // `url` with "." and ".." segments resolved and no trailing slash; other URLs unchanged.
    static QUrl standardized(const QUrl& url);

    QSettings& defaults() const { return defaults_; }
    // Most recent first, at most ten, no two equal.
    const std::vector<QUrl>& urls() const { return urls_; }
    // Most recently pinned first, at most ten, no two equal.
    const std::vector<QUrl>& pinned() const { return pinned_; }
    // Direct writes replace a list without storing it; they notify only when it differs.
    void setUrls(std::vector<QUrl> urls);
    void setPinned(std::vector<QUrl> pinned);

    // Records a session as the most recent one and stores the recent list; a URL that does not
    // qualify changes and writes nothing.
    void note(const QUrl& url);
    // Pins an unpinned session (first, the oldest pin falling off past ten) or unpins a pinned
    // one, and stores the pinned list; a URL that does not qualify changes and writes nothing.
    void togglePin(const QUrl& url);
    // Forgets a session in both lists and stores both, even when it was in neither.
    void remove(const QUrl& url);

Q_SIGNALS:
    void urlsChanged();
    void pinnedChanged();

private:
    void writeList(const char* key, const char* unreadableKey, bool& unreadable, const std::vector<QUrl>& list);

    QSettings& defaults_;
    std::vector<QUrl> urls_;
    std::vector<QUrl> pinned_;
    bool recentUnreadable_ = false;
    bool pinnedUnreadable_ = false;
};

}  // namespace velmar::document
