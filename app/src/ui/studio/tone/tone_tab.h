#pragma once
// The Studio Tone tab: the switch between the mix EQ and the Stem EQ (only while the session has
// no stems), then the chosen editor: the mix EQ (the EQ card, then the Spectrum Match panel), the
// Stem EQ card, or, while the Stem EQ has its own window, the notice that it is open there. The
// reference is picked through the shell's audio open panel and loaded by the model. Built once and
// kept while other tabs show. Main thread only.
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmar::document {
class AppModel;
}
namespace velmar::ui::main {
class ContentController;
class DetachedToolNotice;
class Refresher;
}  // namespace velmar::ui::main

namespace velmar::ui::tone {

class SpectrumMatchPanel;
class StereoStemEQCard;
class ToneProcessingContent;

// The shell's audio open panel: one file chosen in a panel titled `message` with the accept button
// `prompt`; none when cancelled.
using ToneAudioPicker = std::function<std::optional<std::string>(const QString& message, const QString& prompt)>;

// The analyzer plot's standard height before the stored size scales it: the viewport less 285
// (Focus, at most 460) or less 390 (at most 340), never below 230.
double toneStandardPlotHeight(double viewport, bool focus);

class ToneTab final : public QWidget {
    Q_OBJECT
public:
    enum class Editor { mixEQ, stemEQ, detachedNotice };

    // `pickAudio` none: "Load" does nothing.
    ToneTab(document::AppModel& model, main::ContentController& controller, ToneAudioPicker pickAudio = {},
            QWidget* parent = nullptr);
    ~ToneTab() override;

    Editor editor() const { return editor_; }
    // The switch row (hidden in a stem session) and its two buttons.
    QWidget* switcher() const { return switcher_; }
    QAbstractButton* switchButton(bool stemEQ) const { return stemEQ ? stemButton_ : mixButton_; }
    ToneProcessingContent* mixEQ() const { return mixEQ_; }
    SpectrumMatchPanel* spectrumMatch() const { return match_; }
    StereoStemEQCard* stemEQCard() const { return stemCard_; }
    main::DetachedToolNotice* detachedNotice() const { return notice_; }
    QWidget* detachedNoticeCard() const { return noticeCard_; }

    // The reference open panel; a cancelled panel loads nothing.
    void openReferenceFile();
    void flush();

private:
    void refresh();
    document::AppModel& model_;
    main::ContentController& controller_;
    ToneAudioPicker pickAudio_;
    Editor editor_ = Editor::mixEQ;
    QWidget* switcher_ = nullptr;
    QAbstractButton* mixButton_ = nullptr;
    QAbstractButton* stemButton_ = nullptr;
    QWidget* mixPage_ = nullptr;
    ToneProcessingContent* mixEQ_ = nullptr;
    SpectrumMatchPanel* match_ = nullptr;
    StereoStemEQCard* stemCard_ = nullptr;
    QWidget* noticeCard_ = nullptr;
    main::DetachedToolNotice* notice_ = nullptr;
    std::unique_ptr<main::Refresher> refresher_;
};

}  // namespace velmar::ui::tone
