#pragma once
// The 16 live settings an artifact polish changes, kept before and after it is applied so
// that it can be undone. Memory only: no JSON form.
#include <string>

namespace velmar::model {

struct ArtifactPolishSnapshot {
    bool characterEnabled = true;
    bool airEnabled = true;
    double air = 0.0;
    double airSelectivity = 0.5;
    double airMaxReductionDB = 6.0;
    bool smoothnessEnabled = true;
    double soothe = 0.0;
    std::string sootheMode = "balanced";
    std::string sootheResponse = "balanced";
    double sootheMaxReductionDB = 9.0;
    double sootheLowHz = 200.0;
    double sootheHighHz = 16000.0;
    double sootheSelectivity = 0.5;
    bool stereoEnabled = true;
    double widthHighMidPct = 100.0;
    double widthHighPct = 100.0;

    // Field by field; numbers numerically (0 == -0, NaN equals nothing).
    friend bool operator==(const ArtifactPolishSnapshot&, const ArtifactPolishSnapshot&) = default;
};

// The settings before the polish and the settings it set.
struct ArtifactPolishUndoState {
    ArtifactPolishSnapshot before;
    ArtifactPolishSnapshot applied;

    friend bool operator==(const ArtifactPolishUndoState&, const ArtifactPolishUndoState&) = default;
};

}  // namespace velmar::model
