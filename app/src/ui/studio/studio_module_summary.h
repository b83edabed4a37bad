#pragma once
// The one-line summary under each Studio tab's title and the sentence of its tooltip: what the
// module is set to do, read from the settings alone (never from meters or audio, so a module can
// read "Compression" while the compressor does nothing audible on a quiet passage; the sentence
// says so). Pure: the label computes it afresh each time it draws.
#include <QString>

#include <cstddef>
#include <optional>

#include "model/processing/live_settings.h"
#include "model/reports/suggestion.h"
#include "model/source/stem.h"
#include "ui/main/workspace_enums.h"

namespace velmar::ui::studio {

// What a summary reads besides the live settings: the document's stems, its Smart intent, whether
// Adaptive Balance drives the dynamic EQ, and the stem EQ prepared inside a stereo mix.
struct StudioSummaryInputs {
    model::LiveSettings settings;
    std::size_t stemCount = 0;
    model::SmartIntent smartIntent = model::SmartIntent::balanced;
    bool adaptiveBalanceActive = false;
    std::optional<model::StereoStemEQState> stereoStemEQ;
};

struct StudioModuleSummary {
    QString value;   // under the tab's title, and the tab's accessible value
    QString detail;  // the tooltip's sentence; empty for Stems, Direction and Loudness

    // Never fails.
    static StudioModuleSummary make(main::ProcessingTab tab, const StudioSummaryInputs& inputs);

    friend bool operator==(const StudioModuleSummary&, const StudioModuleSummary&) = default;
};

}  // namespace velmar::ui::studio
