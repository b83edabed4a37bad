#pragma once
// The delivery review page: after an export the user listens to the master across monitoring
// options, opens the export-quality and codec previews, and inspects every file the export
// actually wrote (its measured loudness, true peak, format, warnings) and auditions each timed
// finding in that file, also from inside a finished ZIP. The page changes nothing in the
// export; its buttons only steer listening. It rebuilds once per event-loop turn after what it
// shows changed. Main thread only.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "ui/kit/buttons.h"
#include "ui/review/delivery_audition.h"
#include "ui/review/delivery_review_model.h"

class QVBoxLayout;

namespace velmar::ui::review {

// A finding's button text: whole seconds as "m:ss" (minutes unpadded); negative, infinite or
// not-a-number positions count as 0.
QString timeLabel(double seconds);
// "%.1f LUFS" (a missing loudness counts as -120), "%.1f dBTP", "44 kHz · 2 ch".
QString deliveryReviewLoudnessText(std::optional<double> lufs);
QString deliveryReviewPeakText(double truePeakDB);
QString deliveryReviewFormatText(int sampleRate, int channels);
// "3 moments to review", else "No timed findings".
QString deliveryReviewMomentsText(std::size_t hotspots);
// "Current render  -9.0 LUFS" or "Last render  -9.0 LUFS".
QString deliveryReviewRenderText(bool current, double lufs);

inline constexpr const char* DELIVERY_REVIEW_TITLE = "Delivery Review";
inline constexpr const char* DELIVERY_REVIEW_STALE_TEXT =
    "Settings changed since this render. Verify or export to refresh the measurements.";
inline constexpr const char* DELIVERY_REVIEW_EMPTY_TEXT =
    "Export a master to see independent measurements and moments to review here.";
inline constexpr const char* DELIVERY_REVIEW_PREPARING_TEXT = "Preparing listening output\u2026";
inline constexpr int DELIVERY_REVIEW_INLINE_WIDTH = 740;
inline constexpr int DELIVERY_REVIEW_HEIGHT = 600;

// A finding's button: a symbol and the time in tabular digits on the quiet action surface.
class DeliveryHotspotButton final : public kit::KitButtonBase {
    Q_OBJECT
public:
    DeliveryHotspotButton(const QString& time, const QString& symbol, QWidget* parent = nullptr);
    const QString& symbol() const { return symbol_; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QString symbol_;
};

struct DeliveryReviewActions {
    QString closeTitle = QStringLiteral("Back to Review");
    std::function<void()> onClose;
    std::function<void()> onQualityPreview;
    std::function<void()> onCodecPreview;
};

class DeliveryReviewView final : public QWidget {
    Q_OBJECT
public:
    // `detached`: hosted in a tool window (no fixed width). `headphoneControl`: the headphone
    // monitoring pill shown in the listening row (none: left out); the page takes it over.
    DeliveryReviewView(DeliveryReviewModel& model, DeliveryReviewActions actions, bool detached,
                       QWidget* headphoneControl = nullptr, QWidget* parent = nullptr);
    ~DeliveryReviewView() override;

    DeliveryAudition& audition() { return *audition_; }
    // Rebuilds now (the coalesced refresh runs this once per turn).
    void refresh();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleRefresh();
    QWidget* listeningCard();
    QWidget* codecCard();
    QWidget* exportedFilesCard();
    QWidget* fileRow(const exporting::FinishedExportReview& review, QWidget* parent);

    QPointer<DeliveryReviewModel> model_;
    DeliveryReviewActions actions_;
    bool detached_;
    QPointer<QWidget> headphones_;
    DeliveryAudition* audition_ = nullptr;
    QVBoxLayout* cards_ = nullptr;
    bool refreshQueued_ = false;
};

}  // namespace velmar::ui::review
