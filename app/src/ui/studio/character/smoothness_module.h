#pragma once
// The Smoothness panel of the Character card (Resonance, Adaptive): the "SMOOTHNESS" header with
// the mode selector, the band-solo chip, Listen and the bypass chip; DETECTION and the live
// reduction; the focus strip; the SMOOTH, MAX DEPTH and SELECTIVITY dials; the RESPONSE and STEREO
// cards; and the starting points, beside DETECTION in a wide window, else last. Every value is a
// setting; the live reading repaints alone on each meter tick. Main thread only.
#include <QWidget>

class QHBoxLayout;
class QVBoxLayout;

#include <array>
#include <functional>
#include <vector>

#include "ui/kit/buttons.h"
#include "ui/kit/surfaces.h"
#include "ui/main/property_binding.h"

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::main {
class MainWindowState;
}

namespace velmar::ui::kit {
class Knob;
class PillSelector;
class TextLabel;
}  // namespace velmar::ui::kit

namespace velmar::ui::studio::character {

class SmoothnessActivityStrip;

// A choice card: symbol and title, the pills, and the detail sentence of the chosen value, on a
// module fill with its own hairline border (kept on the Studio surface, where module surfaces drop
// theirs). The pills are bound to `selection`: the card shows what the model holds and writes a
// choice back through it.
class SmoothnessModeCard final : public QWidget {
    Q_OBJECT
public:
    struct Option {
        QString value;
        QString label;
    };
    SmoothnessModeCard(const QString& title, const QString& systemImage, std::vector<Option> options,
                       main::BoundProperty selection, std::function<QString(const QString&)> detail,
                       std::function<QString(const QString&)> optionTooltip, QWidget* parent = nullptr);
    QString selection() const;
    QString detail() const;
    kit::PillSelector& selector() const { return *selector_; }
    // 1 point, 1.75 with increased contrast.
    double borderWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void syncDetail();
    kit::PillSelector* selector_ = nullptr;
    kit::TextLabel* detail_ = nullptr;
    std::function<QString(const QString&)> detailOf_;
};

// One starting point's chip: title and range, lit while the settings match it.
class SootheStartingPointChip final : public kit::KitButtonBase {
    Q_OBJECT
public:
    SootheStartingPointChip(const QString& id, const QString& title, const QString& range, QWidget* parent = nullptr);
    QString id() const { return id_; }
    void setActive(bool active);
    bool isActive() const { return active_; }
    bool accessibleSelected() const override { return active_; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QString id_, title_, range_;
    bool active_ = false;
};

// "STARTING POINT" and one chip per point; clicking applies it as one undo step.
class SootheStartingPointsRow final : public QWidget {
    Q_OBJECT
public:
    explicit SootheStartingPointsRow(document::AppModel& model, QWidget* parent = nullptr);
    const std::vector<SootheStartingPointChip*>& chips() const { return chips_; }
    SootheStartingPointChip* chip(const QString& id) const;
    void refresh();

private:
    document::AppModel& model_;
    std::vector<SootheStartingPointChip*> chips_;
};

// The band-solo chip: headphones and the soloed band's centre; a click ends the solo.
class SmoothnessSoloChip final : public kit::KitButtonBase {
    Q_OBJECT
public:
    explicit SmoothnessSoloChip(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    QString accessibleValue() const override { return QStringLiteral("Listening"); }
    bool accessibleSelected() const override { return true; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QString text_;
};

// LIVE REDUCTION's value and unit; repaints on the player's ticks without touching the panel.
class SmoothnessLiveReadout final : public QWidget {
    Q_OBJECT
public:
    explicit SmoothnessLiveReadout(document::AppModel& model, QWidget* parent = nullptr);
    QString text() const;
    bool warning() const { return warn_; }
    int refreshCount() const { return refreshes_; }
    void refresh();

private:
    document::AppModel& model_;
    kit::TextLabel* value_ = nullptr;
    bool warn_ = false;
    int refreshes_ = 0;
};

class SmoothnessModule final : public QWidget {
    Q_OBJECT
public:
    enum class Dial { amount, maxDepth, selectivity };

    SmoothnessModule(document::AppModel& model, main::MainWindowState& state, QWidget* modeSelector,
                     QWidget* parent = nullptr);

    kit::Knob& knob(Dial dial) const { return *knobs_[size_t(dial)]; }
    kit::VelmarBypassChip& bypassChip() const { return *bypass_; }
    kit::ListenChip& listenChip() const { return *listen_; }
    SmoothnessSoloChip& soloChip() const { return *solo_; }
    kit::PillSelector& detection() const { return *detection_; }
    SmoothnessModeCard& responseCard() const { return *response_; }
    SmoothnessModeCard& stereoCard() const { return *stereo_; }
    SootheStartingPointsRow& startingPoints() const { return *points_; }
    SmoothnessLiveReadout& liveReadout() const { return *readout_; }
    SmoothnessActivityStrip& strip() const { return *strip_; }
    // Whether the starting points sit beside DETECTION (a wide window).
    bool startingPointsBesideDetection() const { return pointsBeside_; }
    // How many times the controls were refreshed (a meter tick leaves this alone).
    int controlRefreshes() const { return refreshes_; }
    void refresh();

private:
    using StoredWord = const std::string& (settings::SettingsStore::*)() const;
    using StoreWord = void (settings::SettingsStore::*)(const std::string&);
    // A choice bound to one of the store's words (detection, response, stereo).
    main::BoundProperty smoothnessChoice(StoredWord get, StoreWord set, settings::Prop prop);
    void toggleBypass();
    void arrangeStartingPoints();
    document::AppModel& model_;
    std::array<kit::Knob*, 3> knobs_{};
    kit::VelmarBypassChip* bypass_ = nullptr;
    kit::ListenChip* listen_ = nullptr;
    SmoothnessSoloChip* solo_ = nullptr;
    kit::PillSelector* detection_ = nullptr;
    SmoothnessModeCard* response_ = nullptr;
    SmoothnessModeCard* stereo_ = nullptr;
    SootheStartingPointsRow* points_ = nullptr;
    SmoothnessLiveReadout* readout_ = nullptr;
    SmoothnessActivityStrip* strip_ = nullptr;
    QHBoxLayout* detectionRow_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    bool pointsBeside_ = false;
    bool arranged_ = false;
    int refreshes_ = 0;
};

}  // namespace velmar::ui::studio::character
