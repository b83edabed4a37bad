#pragma once
// The one-line strip along the bottom of the main window: the message slot (an error, the live
// engine's error, the export check or the status line with its activity spinner, first that
// applies; empty while an activity toast shows the activity), the source being heard, the song's
// format, the version text and the support link. It only reads StatusBarModel. Main thread only.
#include <QObject>
#include <QString>
#include <QWidget>

#include <optional>

namespace velmar::ui::kit {
class Spinner;
class TextLabel;
class GlyphView;
}  // namespace velmar::ui::kit

namespace velmar::ui::main {

// The song's format as its analysis reports it.
struct SongFormat {
    int sampleRate = 0;
    int channels = 0;
    double durationSec = 0.0;
};

class StatusBarModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual std::optional<QString> errorMessage() const = 0;
    virtual std::optional<QString> liveEngineError() const = 0;
    virtual std::optional<QString> exportQualityWarning() const = 0;
    virtual bool hasActivityToast() const = 0;
    virtual bool isWorking() const = 0;
    virtual QString status() const = 0;
    virtual bool hasInput() const = 0;
    virtual std::optional<SongFormat> format() const = 0;
    virtual bool playingReference() const = 0;
    virtual bool playingMastered() const = 0;
    virtual bool masteredReady() const = 0;
    virtual bool hasRenderedMaster() const = 0;

Q_SIGNALS:
    void stateChanged();
};

// What the message slot shows.
struct StatusMessage {
    enum class Kind { warning, empty, status };
    Kind kind = Kind::status;
    QString text;
    // The full text on hover (the export check only).
    std::optional<QString> help;
    friend bool operator==(const StatusMessage&, const StatusMessage&) = default;
};
StatusMessage statusMessage(const StatusBarModel& model);
// "REFERENCE", "ORIGINAL", "LIVE MASTER" or "MASTER LOADING".
QString playbackStatusLabel(bool playingReference, bool playingMastered, bool masteredReady, bool hasRenderedMaster);
// "44100 Hz · 2ch · 215s": whole seconds, the fraction dropped.
QString formatSummary(const SongFormat& format);

class StatusBar final : public QWidget {
    Q_OBJECT
public:
    static const QString VERSION_TEXT;
    static const QString SUPPORT_URL;
    static const QString SUPPORT_TIP;

    explicit StatusBar(StatusBarModel& model, QWidget* parent = nullptr);

    const StatusMessage& message() const { return message_; }
    kit::TextLabel* messageLabel() const { return messageText_; }
    kit::TextLabel* sourceLabel() const { return source_; }
    kit::TextLabel* formatLabel() const { return format_; }
    kit::TextLabel* versionLabel() const { return version_; }
    QWidget* supportButton() const { return support_; }
    kit::Spinner* spinner() const { return spinner_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    StatusBarModel& model_;
    StatusMessage message_;
    kit::GlyphView* warningGlyph_ = nullptr;
    QWidget* spinnerRoom_ = nullptr;
    kit::Spinner* spinner_ = nullptr;
    kit::TextLabel* messageText_ = nullptr;
    kit::TextLabel* source_ = nullptr;
    kit::TextLabel* format_ = nullptr;
    kit::TextLabel* version_ = nullptr;
    QWidget* support_ = nullptr;
};

}  // namespace velmar::ui::main
