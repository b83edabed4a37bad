#include "ui/main/workspace_enums.h"

namespace velmar::ui::main {

std::vector<ProcessingTab> visibleProcessingTabs(bool isStemSession) {
    std::vector<ProcessingTab> tabs;
    for (ProcessingTab tab : model::allCases<ProcessingTab>()) {
        if (tab != ProcessingTab::stems || isStemSession) tabs.push_back(tab);
    }
    return tabs;
}

std::string_view characterTabTooltip(CharacterTab tab) {
    switch (tab) {
    case CharacterTab::cleanup:
        return "Corrective tools: DC Offset, De-Rumble, De-Mud, De-Ess, De-Spike and De-Harsh. Each fixes a specific "
               "problem rather than adding a quality.";
    case CharacterTab::resonance:
        return "Adaptive Smoothness tames peaks that come and go. Fixed Cuts handles resonances that stay put; a scan "
               "only proposes notches until you apply them. Each mode has its own bypass.";
    case CharacterTab::clarity:
        return "Phase-preserving spectral shaping: gently opens existing detail and softens peaks, with linked stereo "
               "gain, noise gating and transient protection. Opt-in; no instrument isolation.";
    case CharacterTab::air:
        return "Removes fluttering roughness above 6 kHz, the metallic shimmer generative masters leave. That is not a "
               "ringing peak; Smoothness still does rings.";
    }
    return {};
}

std::string_view resetTitle(AppResetTarget target) {
    switch (target) {
    case AppResetTarget::tone: return "Reset Tone?";
    case AppResetTarget::loudness: return "Reset Loudness?";
    case AppResetTarget::stereo: return "Reset Stereo?";
    case AppResetTarget::character: return "Reset Character?";
    case AppResetTarget::colorSingle: return "Reset Color & Analog Depth?";
    case AppResetTarget::colorMultiband: return "Reset Multiband Color & Analog Depth?";
    case AppResetTarget::dynamics: return "Reset Dynamics?";
    case AppResetTarget::impact: return "Reset Impact?";
    case AppResetTarget::stemTrims: return "Reset All Stem Trims?";
    case AppResetTarget::allRepairs: return "Revert All Repairs?";
    }
    return {};
}

std::string_view resetMessage(AppResetTarget target) {
    switch (target) {
    case AppResetTarget::tone:
        return "This resets Tonal EQ, Dynamic EQ and Spectrum Match. Other processors and Stem EQ stay unchanged.";
    case AppResetTarget::loudness:
        return "This returns the delivery target, input gain and limiter controls to their defaults. Export format "
               "and other processors stay unchanged.";
    case AppResetTarget::stereo:
        return "This returns all four band widths to 100% and turns Mono Bass off. Other processing sections are not "
               "changed.";
    case AppResetTarget::character:
        return "This returns Cleanup, Smoothness, Clarity and Air to their defaults and clears Fixed Cuts. Color is "
               "not changed.";
    case AppResetTarget::colorSingle:
        return "This returns single-band Color and Analog Depth to their defaults. Your multiband bands and "
               "crossovers are not changed.";
    case AppResetTarget::colorMultiband:
        return "This clears all three saturator bands, resets Analog Depth, and returns the crossovers, phase and "
               "oversampling to their defaults. The single-band Color amount and character are not changed.";
    case AppResetTarget::dynamics:
        return "This turns off both compressors, the Low-End Leveler, and all Impact shaping. Other processing "
               "sections are not changed.";
    case AppResetTarget::impact:
        return "This returns Attack and Sustain to zero in all three Impact bands. Compression and the Low-End "
               "Leveler are not changed.";
    case AppResetTarget::stemTrims:
        return "This returns every stem trim to 0.0 dB. Per-stem EQ, Compression, Resonance, and Repair settings are "
               "not changed.";
    case AppResetTarget::allRepairs:
        return "This discards every applied master repair and returns to the original source. This can be undone "
               "from the edit history.";
    }
    return {};
}

std::optional<ProcessingTab> quickFindTab(QuickFindDestination destination) {
    using D = QuickFindDestination;
    switch (destination) {
    case D::tone: return ProcessingTab::tone;
    case D::monoBass:
    case D::stereo: return ProcessingTab::stereo;
    case D::cleanup:
    case D::smoothness:
    case D::fixedCuts:
    case D::clarity:
    case D::air: return ProcessingTab::character;
    case D::saturation:
    case D::oversample:
    case D::depth: return ProcessingTab::color;
    case D::lowEnd:
    case D::compression:
    case D::temporal:
    case D::impact: return ProcessingTab::dynamics;
    case D::loudness: return ProcessingTab::loudness;
    case D::headphones:
    case D::review:
    case D::translation:
    case D::notes:
    case D::history: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<tools::ToolWindow> quickFindToolWindow(QuickFindDestination destination) {
    switch (destination) {
    case QuickFindDestination::headphones: return tools::ToolWindow::headphones;
    case QuickFindDestination::review: return tools::ToolWindow::review;
    case QuickFindDestination::translation: return tools::ToolWindow::translation;
    case QuickFindDestination::notes: return tools::ToolWindow::notes;
    case QuickFindDestination::history: return tools::ToolWindow::history;
    default: return std::nullopt;
    }
}

}  // namespace velmar::ui::main
