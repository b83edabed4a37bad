// Which visual feeds the engine is told to run for what is on screen: the cases a user meets
// (no song, Guided with the analyzer setting, the meters window, the Stems tab, the stereo Stem
// EQ inline or in its own window), each with all six answers written out by hand.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ui/main/visible_work.h"

namespace velmar::ui::main {
namespace visible_work_test {

struct Case {
    std::string name;
    VisibleWorkInputs in;
    VisibleWorkPlan expected;
};

VisibleWorkInputs song(bool studio, ProcessingTab tab) {
    VisibleWorkInputs in;
    in.hasSong = true;
    in.studioVisible = studio;
    in.tab = tab;
    return in;
}

// Fields: singleBandColor, colorPost, meterRequired, spectrum, pump, scope, stems.
VisibleWorkPlan plan(bool color, bool post, bool meters, bool spectrum, bool pump, bool scope, std::set<int> stems) {
    return VisibleWorkPlan{color, post, meters, spectrum, pump, scope, std::move(stems)};
}

std::vector<Case> cases() {
    std::vector<Case> all;
    {
        VisibleWorkInputs in;  // no song, analyzer setting on (its default)
        all.push_back({"no song: analysis and pump off", in, plan(false, false, false, false, false, false, {})});
        in.metersShown = true;
        all.push_back({"no song, meters shown: only the scope", in, plan(false, false, true, false, false, true, {})});
    }
    {
        VisibleWorkInputs in = song(true, ProcessingTab::tone);
        in.toneAnalyzerEnabled = false;
        all.push_back({"studio tone, analyzer off", in, plan(false, false, false, false, false, false, {})});
        in.toneAnalyzerEnabled = true;
        all.push_back({"studio tone, analyzer on", in, plan(false, false, false, true, true, false, {})});
    }
    all.push_back({"guided, analyzer on, no meters: analysis on, pump off", song(false, ProcessingTab::tone),
                   plan(false, false, false, true, false, false, {})});
    {
        VisibleWorkInputs in = song(false, ProcessingTab::direction);
        in.metersShown = true;
        all.push_back({"guided, meters shown", in, plan(false, false, true, true, true, true, {})});
    }
    {
        VisibleWorkInputs in = song(true, ProcessingTab::stems);
        in.toneAnalyzerEnabled = false;
        in.analyzedStemIndices = {1};
        all.push_back({"studio stems, stem 1 on its EQ tab", in, plan(false, false, false, true, true, false, {1})});
        in.analyzedStemIndices = {};
        all.push_back({"studio stems, no editor open", in, plan(false, false, false, false, false, false, {})});
    }
    {
        VisibleWorkInputs in = song(true, ProcessingTab::tone);
        in.showStereoStemEQ = true;
        in.stemEQReady = true;
        in.stemEQTargetIndex = 2;  // bass
        in.toneAnalyzerEnabled = false;
        all.push_back({"stem EQ inline on tone, bass", in, plan(false, false, false, true, true, false, {2})});
        in.stemEQReady = false;
        all.push_back({"stem EQ inline, not prepared", in, plan(false, false, false, false, false, false, {})});
    }
    for (const bool studio : {true, false}) {
        VisibleWorkInputs in = song(studio, ProcessingTab::loudness);
        in.stemEQShown = true;
        in.stemEQDetached = true;
        in.stemEQReady = true;
        in.stemEQTargetIndex = 2;
        in.toneAnalyzerEnabled = false;
        all.push_back({studio ? "stem EQ window shown, studio" : "stem EQ window shown, guided", in,
                       plan(false, false, false, true, true, false, {2})});
    }
    {
        // Detached into its own window, that window minimised, the inline view switched on.
        VisibleWorkInputs in = song(true, ProcessingTab::tone);
        in.showStereoStemEQ = true;
        in.stemEQDetached = true;
        in.stemEQShown = false;
        in.stemEQReady = true;
        in.stemEQTargetIndex = 2;
        all.push_back({"stem EQ minimised, analyzer on", in, plan(false, false, false, true, true, false, {})});
        in.toneAnalyzerEnabled = false;
        all.push_back({"stem EQ minimised, analyzer off", in, plan(false, false, false, false, false, false, {})});
    }
    {
        VisibleWorkInputs in = song(true, ProcessingTab::color);
        in.toneAnalyzerEnabled = false;
        all.push_back({"studio color, single band", in, plan(true, true, false, true, true, false, {})});
        in.saturatorMultiband = true;
        all.push_back({"studio color, multiband", in, plan(false, true, false, true, true, false, {})});
    }
    {
        VisibleWorkInputs in = song(true, ProcessingTab::stereo);
        in.toneAnalyzerEnabled = false;
        all.push_back({"studio stereo: the scope", in, plan(false, false, false, false, false, true, {})});
        in.studioVisible = false;
        all.push_back({"guided on the stereo tab: no scope", in, plan(false, false, false, false, false, false, {})});
    }
    return all;
}

TEST(VisibleWorkTest, EachScreenAsksForWhatItShows) {
    for (const Case& c : cases()) {
        const VisibleWorkPlan got = decideVisibleWork(c.in);
        EXPECT_EQ(got.singleBandColorSpectrum, c.expected.singleBandColorSpectrum) << c.name;
        EXPECT_EQ(got.colorAsksPostSpectrum, c.expected.colorAsksPostSpectrum) << c.name;
        EXPECT_EQ(got.meterSpectrumRequired, c.expected.meterSpectrumRequired) << c.name;
        EXPECT_EQ(got.spectrumEnabled, c.expected.spectrumEnabled) << c.name;
        EXPECT_EQ(got.spectrumPump, c.expected.spectrumPump) << c.name;
        EXPECT_EQ(got.stereoScope, c.expected.stereoScope) << c.name;
        EXPECT_EQ(got.analyzedStems, c.expected.analyzedStems) << c.name;
    }
}

TEST(VisibleWorkTest, OnlyOpenEditorsOnTheirEqTabWithTheAnalyzerOnAreAnalysed) {
    const model::Uuid a = model::Uuid::random(), b = model::Uuid::random(), c = model::Uuid::random();
    const std::vector<model::Uuid> stems = {a, b, c};
    // Stem 0 open on Compression, stem 1 open with no recorded tab (its editor starts on EQ),
    // stem 2 closed.
    EXPECT_EQ(analyzedStemIndices(stems, {a, b}, {{a, StemEditorTab::compression}}, {}), std::set<int>({1}));
    EXPECT_EQ(analyzedStemIndices(stems, {a, b, c}, {{a, StemEditorTab::eq}}, {c}), std::set<int>({0, 1}));
    EXPECT_EQ(analyzedStemIndices(stems, {}, {}, {}), std::set<int>());
}

TEST(VisibleWorkTest, StemsReadAsDirectionWithoutStems) {
    EXPECT_EQ(displayedProcessingTab(ProcessingTab::stems, false), ProcessingTab::direction);
    EXPECT_EQ(displayedProcessingTab(ProcessingTab::stems, true), ProcessingTab::stems);
    EXPECT_EQ(displayedProcessingTab(ProcessingTab::tone, false), ProcessingTab::tone);
}

}  // namespace visible_work_test
}  // namespace velmar::ui::main
