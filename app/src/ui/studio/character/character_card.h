#pragma once
// The Character tab's card ("CHARACTER", "Cleanup & detail"): the section header with the four
// sub-tab chips (Cleanup, Resonance, Clarity, Air), then exactly one module, chosen by the main
// window's `characterTab` and, on Resonance, `resonanceMode`; a new module fades in with the tab
// motion: Cleanup, Smoothness (Adaptive), Fixed Cuts, Clarity or Air. The card has no switch of
// its own: each module carries its bypass chip. Main thread only.
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

#include "ui/kit/buttons.h"
#include "ui/kit/surfaces.h"
#include "ui/kit/text.h"
#include "ui/main/workspace_enums.h"
#include "ui/studio/character/character_rules.h"
#include "ui/studio/character/panel_rules.h"

namespace velmar::document {
class AppModel;
}

namespace velmar::ui::kit {
class OpacityFade;
class PillSelector;
class SectionModeHeader;
class TextLabel;
}  // namespace velmar::ui::kit

namespace velmar::ui::main {
class ContentController;
}

namespace velmar::ui::studio::character {

class SmoothnessActivityStrip;
class StaticCutsModule;

// One sub-tab chip: a symbol and a title on a quiet chip, tinted in the accent while selected.
class CharacterSubTabChip : public kit::KitButtonBase {
    Q_OBJECT
public:
    CharacterSubTabChip(main::CharacterTab tab, QWidget* parent = nullptr);
    // A chip of this look for another choice (the Resonance mode cards).
    CharacterSubTabChip(const QString& title, const QString& icon, QWidget* parent = nullptr);
    main::CharacterTab tab() const { return tab_; }
    void setOn(bool on);
    bool isOn() const { return on_; }
    // The tool behind the chip does something now: a small green dot unless the chip is selected.
    void setActive(bool active);
    bool dotShown() const { return active_ && !on_; }
    QString title() const { return title_; }
    bool accessibleSelected() const override { return on_; }
    // The title as it fits the chip's width now: a sub-tab chip may shrink it to 0.85 of its
    // size; a mode card keeps it whole.
    kit::FittedText fittedTitle() const;

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;
    // The inner margins around the symbol and title (13 by 7 on a sub-tab chip, 11 by 6 on a
    // mode card), and whether the title may shrink.
    double padX_ = 13.0;
    double padY_ = 7.0;
    double minimumScale_ = 0.85;

private:
    QRectF innerRect(const QRectF& content) const;
    main::CharacterTab tab_;
    QString title_;
    QString icon_;
    bool on_ = false;
    bool active_ = false;
};

// One card of the Resonance mode selector: "Adaptive" or "Fixed Cuts", with the mode's activity dot.
class ResonanceModeCard final : public CharacterSubTabChip {
    Q_OBJECT
public:
    ResonanceModeCard(main::ResonanceMode mode, QWidget* parent = nullptr);
    main::ResonanceMode mode() const { return mode_; }

private:
    main::ResonanceMode mode_;
};

// The two mode cards on a sunken well, 252 wide; a click switches the mode through the controller.
class ResonanceModeSelector final : public QWidget {
    Q_OBJECT
public:
    ResonanceModeSelector(document::AppModel& model, main::ContentController& controller, QWidget* parent = nullptr);
    ResonanceModeCard& card(main::ResonanceMode mode) const { return *cards_[size_t(mode)]; }
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    document::AppModel& model_;
    main::ContentController& controller_;
    std::array<ResonanceModeCard*, 2> cards_{};
};

ResonanceModeSelector* resonanceModeSelector(document::AppModel& model, main::ContentController& controller,
                                             QWidget* parent = nullptr);

// What the activity dots read from the settings.
CharacterActivityInputs characterActivityInputs(const document::AppModel& model);

class CharacterCard final : public kit::CardSurface {
    Q_OBJECT
public:
    CharacterCard(document::AppModel& model, main::ContentController& controller, QWidget* parent = nullptr);
    ~CharacterCard() override;

    kit::SectionModeHeader& header() const { return *header_; }
    CharacterSubTabChip& subTabChip(main::CharacterTab tab) const { return *chips_[size_t(tab)]; }
    CharacterModule shownModule() const { return *shown_; }
    QWidget& module() const { return *module_; }
    // The Fixed Cuts panel and the Smoothness strip while shown (else null).
    StaticCutsModule* staticCuts() const;
    SmoothnessActivityStrip* smoothnessStrip() const;
    // The opacity of the module's fade-in now.
    double moduleOpacity() const;
    void refresh();
    // Relights the chips' activity dots from the settings.
    void refreshDots();

private:
    QWidget* buildModule(CharacterModule module);
    document::AppModel& model_;
    main::ContentController& controller_;
    kit::SectionModeHeader* header_ = nullptr;
    std::array<CharacterSubTabChip*, 4> chips_{};
    QWidget* moduleArea_ = nullptr;
    QWidget* module_ = nullptr;
    std::optional<CharacterModule> shown_;
    std::unique_ptr<kit::OpacityFade> moduleFade_;
};

}  // namespace velmar::ui::studio::character
