#pragma once
// The Home list: the pinned sessions, then the recent ones that are not pinned, under a search
// field, each row saying what the session was made from, when it was saved and whether its audio
// is missing, with Resume (or Locate audio), Pin or Unpin, and "Remove from Home" on its context
// menu. The lists are the store's; the view only reads them and asks the store to pin, unpin or
// remove. The summaries are read off the main thread, one pass per change of the list: a newer
// pass cancels the running one, and only the latest pass that was not cancelled is installed.
#include <QString>
#include <QUrl>
#include <QWidget>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "ui/home/session_home_summary.h"
#include "ui/kit/buttons.h"

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace velmar::document {
class RecentSessionStore;
}
namespace velmar::ui::kit {
class TextLabel;
}

namespace velmar::ui::home {

// Whether `text` contains `query` as a user's search means it: case and accents ignored.
bool homeSearchMatches(const QString& text, const QString& query);

class RecentSessionRow;

class RecentSessionsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int WIDTH = 320;
    static constexpr int ROW_HEIGHT = 102;
    static constexpr int LIST_MAX_HEIGHT = 330;

    // Runs one pass's work somewhere other than the main thread (the application's thread pool
    // by default; tests run it by hand).
    using Background = std::function<void(std::function<void()> work)>;
    using Reader = std::function<SessionHomeSummary(const QUrl&)>;

    // The store outlives the view.
    RecentSessionsView(document::RecentSessionStore& store, std::function<void(const QUrl&)> resume,
                       QWidget* parent = nullptr, Background background = {}, Reader reader = {});
    ~RecentSessionsView() override;

    // Pinned first, then the recent sessions not pinned.
    std::vector<QUrl> combined() const;
    // The combined list through the search.
    std::vector<QUrl> filtered() const;
    const std::map<QUrl, SessionHomeSummary>& summaries() const { return summaries_; }
    QString query() const;
    void setQuery(const QString& query);
    // The rows on show, in order.
    const std::vector<RecentSessionRow*>& rows() const { return rows_; }
    RecentSessionRow* row(const QUrl& url) const;
    kit::TextLabel* emptyLabel() const { return empty_; }
    QScrollArea* list() const { return scroll_; }
    QLineEdit* searchField() const { return field_; }
    kit::KitButtonBase* clearButton() const { return clear_; }
    // How many passes have started (each change of the list starts one).
    int passesStarted() const { return passes_; }

private:
    void startPass();
    void install(int pass, std::map<QUrl, SessionHomeSummary> summaries);
    void rebuild();

    document::RecentSessionStore& store_;
    std::function<void(const QUrl&)> resume_;
    Background background_;
    Reader reader_;
    std::map<QUrl, SessionHomeSummary> summaries_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    int passes_ = 0;
    QLineEdit* field_ = nullptr;
    kit::KitButtonBase* clear_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* listContent_ = nullptr;
    QVBoxLayout* listColumn_ = nullptr;
    kit::TextLabel* empty_ = nullptr;
    std::vector<RecentSessionRow*> rows_;
};

// What one row shows, from its summary (none while it has not arrived) and its pin.
struct RecentSessionRowLook {
    QString icon;
    QString sourceLine;
    QString statusLine;
    bool statusAccent = false;
    QString mainLabel;  // the main button's accessible name
    QString mainHelp;
    QString pinSymbol;
    QString pinLabel;
    QString pinHelp;
    bool pinEnabled = true;
    friend bool operator==(const RecentSessionRowLook&, const RecentSessionRowLook&) = default;
};
RecentSessionRowLook recentSessionRowLook(const QUrl& url, const std::optional<SessionHomeSummary>& summary,
                                          bool pinned, int pinnedCount);
// The session's name: the package's file name without its extension.
QString recentSessionName(const QUrl& url);

class RecentSessionRow final : public QWidget {
    Q_OBJECT
public:
    RecentSessionRow(const QUrl& url, const RecentSessionRowLook& look, std::function<void()> resume,
                     std::function<void()> togglePin, std::function<void()> remove, QWidget* parent);
    const QUrl& url() const { return url_; }
    const RecentSessionRowLook& look() const { return look_; }
    kit::KitButtonBase* mainButton() const { return main_; }
    kit::KitButtonBase* pinButton() const { return pin_; }
    // The context menu's "Remove from Home".
    void removeFromHome();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QUrl url_;
    RecentSessionRowLook look_;
    kit::KitButtonBase* main_ = nullptr;
    kit::KitButtonBase* pin_ = nullptr;
    std::function<void()> remove_;
};

}  // namespace velmar::ui::home
