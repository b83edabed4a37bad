#include "ui/main/visible_work.h"

namespace velmar::ui::main {

VisibleWorkPlan decideVisibleWork(const VisibleWorkInputs& in) {
    const bool studio = in.hasSong && in.studioVisible;
    const bool inlineStemEQ = studio && in.tab == ProcessingTab::tone && in.showStereoStemEQ;

    // The stereo Stem EQ needs the spectrum of its selected stem. Inline while the tool is
    // detached into a window that is not on screen, the inline area shows the detached notice.
    bool stemEQDemand = false;
    if (studio) {
        if (inlineStemEQ && in.stemEQDetached && !in.stemEQShown) {
            stemEQDemand = false;
        } else if (inlineStemEQ || in.stemEQShown) {
            stemEQDemand = in.stemEQReady;
        }
    } else {
        stemEQDemand = in.stemEQShown && in.stemEQReady;
    }
    const bool toneDemand = studio && in.tab == ProcessingTab::tone && in.toneAnalyzerEnabled;
    const bool stemListDemand = studio && in.tab == ProcessingTab::stems && !in.analyzedStemIndices.empty();
    const bool colorDemand = studio && in.tab == ProcessingTab::color;
    const bool stemDemand = stemEQDemand || stemListDemand;

    VisibleWorkPlan plan;
    plan.singleBandColorSpectrum = colorDemand && !in.saturatorMultiband;
    plan.colorAsksPostSpectrum = colorDemand;
    plan.meterSpectrumRequired = in.metersShown;
    // The tone analyzer setting alone keeps the analysis running wherever a song is loaded.
    plan.spectrumEnabled = in.hasSong && (stemDemand || colorDemand || in.metersShown || in.toneAnalyzerEnabled);
    // The pump follows the tone analyzer only while the Tone tab is on screen.
    plan.spectrumPump = in.hasSong && (toneDemand || stemDemand || colorDemand || in.metersShown);
    plan.stereoScope = in.metersShown || (studio && in.tab == ProcessingTab::stereo);
    if (stemEQDemand) {
        plan.analyzedStems = {in.stemEQTargetIndex};
    } else if (studio && in.tab == ProcessingTab::stems) {
        plan.analyzedStems = in.analyzedStemIndices;
    }
    return plan;
}

std::set<int> analyzedStemIndices(const std::vector<model::Uuid>& stems, const std::set<model::Uuid>& expanded,
                                  const std::map<model::Uuid, StemEditorTab>& tabs,
                                  const std::set<model::Uuid>& disabled) {
    std::set<int> indices;
    for (size_t i = 0; i < stems.size(); ++i) {
        const model::Uuid& id = stems[i];
        if (!expanded.contains(id) || disabled.contains(id)) continue;
        const auto tab = tabs.find(id);
        if (tab != tabs.end() && tab->second != StemEditorTab::eq) continue;
        indices.insert(int(i));
    }
    return indices;
}

ProcessingTab displayedProcessingTab(ProcessingTab selected, bool hasStems) {
    return selected == ProcessingTab::stems && !hasStems ? ProcessingTab::direction : selected;
}

}  // namespace velmar::ui::main
