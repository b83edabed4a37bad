#pragma once
// Every mastering setting of a document as one plain value, with the section switches.
//
// The observable application model holds these values and calls the pure rules that take
// them (the render request, the apply rules of stored documents), so those rules are tested
// on plain values. Defaults are the neutral chain: every processor off, widths 100 %, the
// engine's own band layouts and the first loudness target.
#include <optional>
#include <string>
#include <vector>

#include "model/processing/mastering_settings.h"
#include "model/processing/clarity_settings.h"
#include "model/processing/dynamic_eq.h"
#include "model/processing/eq_band.h"
#include "model/processing/master_target.h"
#include "model/processing/precision_settings.h"
#include "model/processing/resonance_notch.h"
#include "model/processing/saturator_band_settings.h"
#include "model/processing/setting_enums.h"
#include "model/processing/stem_chain_order.h"

namespace velmar::model {

// Stems a render sums: how many, and their description as the engine reads it (--stems),
// none when that text could not be made.
struct RenderStems {
    std::size_t count = 0;
    std::optional<std::string> engineJSON;

    bool empty() const { return count == 0; }
    friend bool operator==(const RenderStems&, const RenderStems&) = default;
};

struct LiveSettings {
    // Every mastering setting the chain plays, as mastering_settings.h declares it, each at
    // its neutral value.
#define VELMAR_LIVE_SETTINGS_MEMBER(name, Type, neutral, live, state, preset, request, engine, option, suggestion, key, apply, lo, hi, ...) \
    VELMAR_SETTING_MEMBER_##live(name, Type, neutral)
    VELMAR_MASTERING_SETTINGS(VELMAR_LIVE_SETTINGS_MEMBER)
#undef VELMAR_LIVE_SETTINGS_MEMBER

    // The engine's text of the document's last analysis, none before the first.
    std::optional<std::string> analysisRawJSON;
    // The stems of a stem session (empty for a single song).
    RenderStems stems;
    // The separated sources of a prepared stereo stem EQ, none when none is prepared.
    std::optional<RenderStems> stereoStemEQ;
};

}  // namespace velmar::model
