#pragma once
// The codec preview page: starts runs, shows their progress and errors, one row per encoded
// format with its loudness, true peak and verdict, and plays each preview file through the
// model's audition. It keeps no state of its own: everything it shows is read from the model,
// and it recomputes once per event-loop turn after the model changes. Main thread only.
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

#include "document/core/workflow_fields.h"
#include "ui/kit/buttons.h"
#include "ui/tools/tool_window.h"
#include "ui/tools/tool_window_store.h"

class QVBoxLayout;

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::exports {

// The texts of a result row.
QString codecPreviewFormatName(model::ExportFormat format);  // "MP3 320", else "AAC 256"
QString codecPreviewLoudnessText(double lufs);               // "-9.0 LUFS"
QString codecPreviewTruePeakText(double truePeakDB);          // "+0.00 dBTP", "-1.23 dBTP"
// Over its limit: above 0 dBTP, or more than 0.05 dB above its ceiling.
bool codecPreviewFlagged(const document::CodecPreviewResult& result);
// "Clips (over 0 dBTP)", "Over -1.0 ceiling" or "Within ceiling".
QString codecPreviewVerdict(const document::CodecPreviewResult& result);

inline constexpr const char* CODEC_PREVIEW_STALE_TEXT = "Settings changed. Re-run Codec Preview for the current master.";
inline constexpr const char* CODEC_PREVIEW_RUNNING_TEXT = "Encoding and analyzing\u2026";
inline constexpr const char* CODEC_PREVIEW_PREPARING_TEXT = "Preparing listening output\u2026";
inline constexpr const char* CODEC_PREVIEW_EMPTY_TEXT =
    "Renders the current master, encodes it to MP3 (320) and AAC (256), decodes it back, and checks the true "
    "peak so you can catch lossy overshoots before export.";
inline constexpr const char* CODEC_PREVIEW_PLAY_TIP =
    "Play or pause this codec version. Playback stops when you close this window.";
// The height the host gives the page.
inline constexpr int CODEC_PREVIEW_HEIGHT_WITH_RESULTS = 520;
inline constexpr int CODEC_PREVIEW_HEIGHT_EMPTY = 420;
inline constexpr int CODEC_PREVIEW_INLINE_WIDTH = 740;

// A symbol on a circle filled with the accent gradient (a row's play or pause button): drawn at
// 40 % while disabled.
class CodecPlayButton final : public kit::KitButtonBase {
    Q_OBJECT
public:
    static constexpr double DISABLED_CONTENT_OPACITY = 0.4;
    explicit CodecPlayButton(QWidget* parent = nullptr);
    void setSymbol(const QString& name);
    const QString& symbol() const { return symbol_; }
    double contentOpacity() const { return isEnabled() ? 1.0 : DISABLED_CONTENT_OPACITY; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QString symbol_ = QStringLiteral("play.fill");
};

// A bold label with a symbol on a capsule filled with the accent gradient, no other chrome.
class CodecRunButton final : public kit::KitButtonBase {
    Q_OBJECT
public:
    CodecRunButton(const QString& title, const QString& symbol, QWidget* parent = nullptr);

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QString symbol_;
};

// A plain text button (11 point semibold, secondary text).
class CodecTextButton final : public kit::KitButtonBase {
    Q_OBJECT
public:
    explicit CodecTextButton(const QString& title, QWidget* parent = nullptr);

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;
};

class CodecPreviewSheet final : public QWidget {
    Q_OBJECT
public:
    // What the page shows now.
    enum class Content { running, error, results, empty };

    // `detachedTool`: the tool window hosting the page (none inline); `toolWindows`: the registry
    // (none without one); `onClose` leaves the page.
    CodecPreviewSheet(document::AppModel& model, std::optional<tools::ToolWindow> detachedTool,
                      tools::ToolWindowStore* toolWindows, std::function<void()> onClose, QWidget* parent = nullptr);
    ~CodecPreviewSheet() override;

    Content content() const { return content_; }
    bool showsStaleNotice() const { return staleShown_; }
    // The height the host gives the page: 520 while results exist, 420 otherwise.
    int preferredHeight() const;
    QSize sizeHint() const override;
    // Recomputes now (the coalesced refresh runs this once per turn).
    void refresh();

    // The page goes away: the run stops and its files go, unless it is being moved into the
    // detached Review window (then only the audition pauses). Hosts call this when they drop the
    // page; destroying a page that was never dismissed does it too.
    void dismiss();

Q_SIGNALS:
    void preferredHeightChanged(int height);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void scheduleRefresh();
    QWidget* buildContent();
    QWidget* buildRow(const document::CodecPreviewResult& result, bool current);

    document::AppModel& model_;
    std::optional<tools::ToolWindow> detachedTool_;
    QPointer<tools::ToolWindowStore> toolWindows_;
    std::function<void()> onClose_;
    QVBoxLayout* column_ = nullptr;
    QWidget* stale_ = nullptr;
    QWidget* body_ = nullptr;
    Content content_ = Content::empty;
    bool staleShown_ = false;
    bool refreshQueued_ = false;
    bool dismissed_ = false;
    std::optional<bool> wasCurrent_;
    std::string shown_;  // what the page shows now, in short
    QPointer<document::AppModel> guard_;
    int height_ = CODEC_PREVIEW_HEIGHT_EMPTY;
};

}  // namespace velmar::ui::exports
