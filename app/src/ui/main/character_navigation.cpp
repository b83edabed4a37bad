#include "ui/main/character_navigation.h"

namespace velmar::ui::main {

namespace {

bool resonanceAudition(model::AuditionTarget running, bool notchListening) {
    return running == model::AuditionTarget::smoothness || running == model::AuditionTarget::staticCuts || notchListening;
}

}  // namespace

CharacterSwitchEnds characterTabSwitchEnds(CharacterTab leaving, CharacterTab target, model::AuditionTarget running,
                                           bool notchListening) {
    CharacterSwitchEnds ends;
    if (leaving == target) return ends;
    switch (leaving) {
    case CharacterTab::cleanup: break;
    case CharacterTab::resonance:
        ends.audition = resonanceAudition(running, notchListening);
        ends.solo = true;
        break;
    case CharacterTab::clarity: ends.audition = running == model::AuditionTarget::clarity; break;
    case CharacterTab::air: ends.audition = running == model::AuditionTarget::air; break;
    }
    return ends;
}

CharacterSwitchEnds resonanceModeSwitchEnds(ResonanceMode current, ResonanceMode target, model::AuditionTarget running,
                                            bool notchListening) {
    if (current == target) return {};
    return {resonanceAudition(running, notchListening), true};
}

std::optional<CharacterNotificationTarget> characterNotificationTarget(std::string_view text) {
    if (text == "Smoothness") return CharacterNotificationTarget{CharacterTab::resonance, ResonanceMode::adaptive};
    if (text == "Cuts") return CharacterNotificationTarget{CharacterTab::resonance, ResonanceMode::fixedCuts};
    if (const auto tab = model::fromWord<CharacterTab>(text)) return CharacterNotificationTarget{*tab, std::nullopt};
    return std::nullopt;
}

}  // namespace velmar::ui::main
