#pragma once
// Which of the live engine's visual feeds a window needs: the analyzer spectrum, the single-band
// colour spectrum, the stereo scope, the per-stem spectra and the display-clock pump. The decision
// is a pure function of what is on screen, so every case is checked without an engine or a window;
// the main window reads its inputs fresh before every call and hands the plan to the engine.
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "model/records/value_types.h"

#include "ui/main/workspace_enums.h"

namespace velmar::ui::main {

// What is on screen, read fresh for one decision.
struct VisibleWorkInputs {
    bool hasSong = false;
    // Studio is the workspace on show (a song is loaded is checked separately).
    bool studioVisible = false;
    // The Studio tab on show (Stems already reads as Direction without stems).
    ProcessingTab tab = ProcessingTab::direction;
    // The meters tool window is on screen (shown, exposed and not minimised).
    bool metersShown = false;
    // The Stem EQ tool window is on screen; it is open at all (it may be minimised).
    bool stemEQShown = false;
    bool stemEQDetached = false;
    // The stereo mix's stem separation has been prepared.
    bool stemEQReady = false;
    // The Tone tab shows the stereo Stem EQ inline.
    bool showStereoStemEQ = false;
    bool toneAnalyzerEnabled = true;
    bool saturatorMultiband = false;
    // The position of the Stem EQ's selected stem: vocals 0, drums 1, bass 2, other 3.
    int stemEQTargetIndex = 0;
    // The stems whose EQ editor is open on its EQ tab with its analyzer wanted.
    std::set<int> analyzedStemIndices;
};

// What the engine is told, in the order it is told.
struct VisibleWorkPlan {
    // 1. The colour view: the single-band colour spectrum; with the Color tab on show the
    //    analyzer is also asked for the post-EQ trace.
    bool singleBandColorSpectrum = false;
    bool colorAsksPostSpectrum = false;
    // 2. The meters window's requirement (re-applied only when it changes).
    bool meterSpectrumRequired = false;
    // 3. The spectrum analysis.
    bool spectrumEnabled = false;
    // 4. The display-clock pump (re-registered only when it changes).
    bool spectrumPump = false;
    // 5. The stereo scope.
    bool stereoScope = false;
    // 6. The analysed stems.
    std::set<int> analyzedStems;
    friend bool operator==(const VisibleWorkPlan&, const VisibleWorkPlan&) = default;
};

VisibleWorkPlan decideVisibleWork(const VisibleWorkInputs& in);

// The positions of the stems (ids in session order) whose EQ editor is open (`expanded`) on its
// EQ tab (an editor without a recorded tab starts there) with its analyzer not switched off.
std::set<int> analyzedStemIndices(const std::vector<model::Uuid>& stems, const std::set<model::Uuid>& expanded,
                                  const std::map<model::Uuid, StemEditorTab>& tabs,
                                  const std::set<model::Uuid>& disabled);

// The Studio tab as shown: Stems reads as Direction while the session has no stems.
ProcessingTab displayedProcessingTab(ProcessingTab selected, bool hasStems);

}  // namespace velmar::ui::main
