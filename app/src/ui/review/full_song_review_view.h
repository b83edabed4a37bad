#pragma once
// The full-song review page: starts a review of the current song when it is shown (or shows the
// review of the present song and settings that runs or finished), shows the review's stage,
// then its verdict, one card per reviewed master with its Listen button and measurements, the
// proposed changes, the attack-loss graph, the flagged moments and how the check was made, and
// lets the user review again, stop listening, keep the current master or use the refinement.
// The review and its listening are the model's `fullSongReview`; the page keeps only which
// moment was auditioned last and whether the method note is open. While shown it owns the
// coordinator's stop handler of the review's player, so another player's start (or closing the
// Review window) silences a playing review. Main thread only.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "document/review/full_song_review.h"

class QVBoxLayout;

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::review {

inline constexpr const char* FULL_SONG_REVIEW_TITLE = "Full-song Review";
inline constexpr int FULL_SONG_REVIEW_INLINE_WIDTH = 740;
inline constexpr int FULL_SONG_REVIEW_EMPTY_HEIGHT = 260;
inline constexpr int FULL_SONG_REVIEW_RESULT_HEIGHT = 640;
inline constexpr int FULL_SONG_REVIEW_PLOT_HEIGHT = 96;

struct FullSongReviewActions {
    QString closeTitle = QStringLiteral("Back to Review");
    std::function<void()> onClose;
    // True while the page is being moved into its own window (a running review carries on
    // there); none: never.
    std::function<bool()> transferring;
};

// The attack contrast loss of the whole song: the current master's curve, the refinement's on
// top, and the band of the highlighted moment.
class FullSongReviewPlot final : public QWidget {
    Q_OBJECT
public:
    explicit FullSongReviewPlot(QWidget* parent = nullptr);
    void show(const document::ReviewedMaster& current, const std::optional<document::ReviewedMaster>& refinement,
              std::optional<model::MasterReviewEvidence::Finding> highlighted);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    model::MasterReviewEvidence current_;
    std::optional<model::MasterReviewEvidence> refinement_;
    std::optional<model::MasterReviewEvidence::Finding> highlighted_;
    double scale_ = 6.0;
};

class FullSongReviewView final : public QWidget {
    Q_OBJECT
public:
    // `detached`: hosted in a tool window (the window's width).
    FullSongReviewView(document::AppModel& model, FullSongReviewActions actions, bool detached,
                       QWidget* parent = nullptr);
    ~FullSongReviewView() override;

    // Closes the page: a running review is cancelled, a finished one only stops listening.
    void close();
    const std::optional<std::string>& selectedFindingID() const { return selectedFindingID_; }
    bool showingMethod() const { return showingMethod_; }
    // Rebuilds now (the coalesced refresh runs this once per turn).
    void refresh();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void appear();
    void disappear();
    void scheduleRefresh();
    void observe();
    QWidget* runningBody();
    QWidget* emptyBody();
    QWidget* resultBody();
    QWidget* resultHeader(const document::ReviewedMaster& master);
    QWidget* auditionRow(const document::ReviewedMaster& master, bool alternate);
    QWidget* reviewMetric(const QString& label, const QString& value, const QString& unit, QWidget* parent);
    QWidget* evidenceGraph(const document::ReviewedMaster& master);
    QWidget* findings(const document::ReviewedMaster& master);
    QWidget* reviewMethod();
    QWidget* actionBar();

    QPointer<document::AppModel> model_;
    FullSongReviewActions actions_;
    bool detached_;
    std::optional<std::string> selectedFindingID_;
    bool showingMethod_ = false;
    bool appeared_ = false;
    bool refreshQueued_ = false;
    // The last values the change handlers saw (they act on changes only).
    uint64_t seenSession_ = 0;
    bool seenCurrent_ = false;
    bool seenWorking_ = false;
    QVBoxLayout* body_ = nullptr;
};

}  // namespace velmar::ui::review
