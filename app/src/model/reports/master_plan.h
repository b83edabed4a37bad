#pragma once
// The part of the engine's master plan that the application keeps: the EQ moves, the notes,
// compression depth, width and the loudness target of the render. The engine's plan holds
// every resolved processor setting besides; those keys are dropped when it is read.
#include <string>
#include <tuple>
#include <vector>

#include "model/records/record.h"

namespace velmar::model {

// One EQ move of the plan, in the engine's words. Further keys of an engine EQ entry
// (scope, placement, linear_phase) are dropped.
struct EQBand {
    std::string kind;   // "highpass", "lowshelf", "peak", "highshelf" or "lowpass"
    double freq = 0.0;  // Hz
    double gain = 0.0;  // dB, 0 for the pass filters
    double q = 0.0;

    // The identity used to list the moves: kind, a hyphen and the frequency as its shortest
    // decimal with a fraction ("peak-110.0").
    std::string id() const;

    static constexpr auto fields() {
        return FieldList{
            stored("kind", &EQBand::kind),
            stored("freq", &EQBand::freq),
            stored("gain", &EQBand::gain),
            stored("q", &EQBand::q),
        };
    }
};

struct MasterPlan {
    std::vector<EQBand> eq;          // the moves of the render; empty when the tonal EQ was bypassed
    std::vector<std::string> notes;  // plain-language notes, in the engine's order
    double compAmount = 0.0;         // first compression stage, 0..1
    double width = 1.0;              // overall stereo width factor, 1 = unchanged
    double targetLufs = 0.0;         // LUFS
    double ceilingDB = 0.0;          // dBTP
    std::string targetLabel;         // the engine's name of the target ("Streaming (-14 LUFS)")

    static constexpr auto fields() {
        using R = MasterPlan;
        return FieldList{
            stored("eq", &R::eq),
            stored("notes", &R::notes),
            stored("comp_amount", &R::compAmount),
            stored("width", &R::width),
            stored("target_lufs", &R::targetLufs),
            stored("ceiling_db", &R::ceilingDB),
            stored("target_label", &R::targetLabel),
        };
    }
};

// Codecs compiled once, in master_plan.cpp.
VELMAR_RECORD_EXTERN(EQBand)
VELMAR_RECORD_EXTERN(MasterPlan)

}  // namespace velmar::model
