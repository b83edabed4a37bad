#pragma once
// The passage gain match's pure rules: which passage a measurement uses, the playback gains three
// passage levels give, and the identity of the reference file on disk.
#include <optional>
#include <string>

#include "model/processing/reference_match.h"

namespace velmar::playback {

// The passage to measure: its start in the song's own time line and in the reference, and its
// length (3 to 60 s).
struct PassageMatchRange {
    double song = 0.0;
    double reference = 0.0;
    double duration = 0.0;
    bool operator==(const PassageMatchRange&) const = default;
};

// Linear playback gains that bring the original, the master and the reference down to the
// loudness of the quietest of them.
struct PassageMatchGains {
    float original = 1.0f;
    float mastered = 1.0f;
    float reference = 1.0f;

    // Gains from three loudness values in LUFS; none when a level is not finite or outside
    // (-70, 20) LUFS, or when the levels spread more than 24 dB.
    static std::optional<PassageMatchGains> measured(double original, double mastered, double reference);
    // Every gain finite, above 0 and at most 1.
    bool isValid() const;
    bool operator==(const PassageMatchGains&) const = default;
};

// What choosing a passage reads from the model and the live engine.
struct PassageRangeInputs {
    model::ReferenceCuePair cues;
    double songDuration = 0.0;       // D, seconds
    double referenceDuration = 0.0;  // R, seconds (0 without a reference)
    double trimStart = 0.0;          // Ts
    double trimEnd = 0.0;            // Te
    double seconds = 10.0;           // wanted length without a loop passage
    std::optional<model::AuditionRegion> loop;  // the active loop passage
};

// The passage a measurement would use now: from the linked cue pair (or the loop passage),
// keeping the cue pair's offset in the reference, at most 60 s and at least 3 s long; none when
// the cues are invalid or unlinked, or no such passage fits both recordings.
std::optional<PassageMatchRange> choosePassage(const PassageRangeInputs& in);

// "<modification time in seconds since 1970>:<size in bytes>" of a file, none when either
// cannot be read; tells a reference replaced on disk under the same name.
std::optional<std::string> referenceStamp(const std::string& path);

}  // namespace velmar::playback
