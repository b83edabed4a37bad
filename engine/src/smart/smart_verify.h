#pragma once
// Smart verification: the resolved settings a user is about to render are checked against a
// fixed set of small alternatives on a few short passages of the song, and at most one
// alternative that measurably does less harm is recommended. Writes no audio. The
// measurements are safeguards, not a judgement of sound quality.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/audio_buffer.h"
#include "core/engine_error.h"
#include "plan/master_plan.h"
#include "render/stem_path.h"
#include "text/json_text.h"

namespace velmar::master {

struct VerifyCandidate {
    std::string name;     // "current", "clarity" or the patch's key
    std::string title;
    std::string section;  // "Tone", "Character", "Stereo", "Dynamics", "Loudness"; empty for current
    text::Json patch;
    MasterPlan plan;
    // Set when the alternative's plan could not be made (an adaptive plan of values of the
    // wrong kind): measuring it fails with this error.
    std::optional<EngineError> plan_error;
};

// `--smart-allowed` as a set of section names.
std::set<std::string> smart_allowed_sections(std::string_view text);

// The candidates in their fixed order, `current` first; a candidate whose plan equals `plan`
// is left out. Fails when an adaptive plan that qualifies lacks one of its lists.
std::vector<VerifyCandidate> smart_verify_candidates(const MasterPlan& plan, const std::set<std::string>& allowed,
                                                     const std::optional<text::Json>& adaptive);

// The evidence of one passage, in report order.
struct PassageEvidence {
    double score = 0.0;
    double upper_excess = 0.0;
    double attack = 0.0;
    double pumping = 0.0;
    double tone = 0.0;
    double mono_loss = 0.0;
    double peak = 0.0;
    double lufs = 0.0;
    double bass_rise = 0.0;
};

// True when `candidate` does no more harm than `base` on every passage.
bool smart_verify_accepts(const std::vector<PassageEvidence>& base, const std::vector<PassageEvidence>& candidate,
                          double ceiling_dbtp, bool loudness_enabled = true);

// Confidence in a winning alternative that scored better on `improved` of `passages` passages,
// rounded to three decimals.
double smart_verify_confidence(std::size_t improved, std::size_t passages);

// Mono loss of a signal beyond the 3 dB of uncorrelated content, dB (>= 0).
double mono_loss_db(const AudioBuffer& x);

// The report of `smart-verify`. `stems` (the scaled stems of a stem render) are cut to each
// passage and rendered in place of the sum. Fails with "Could not verify current settings"
// when the current settings cannot be measured.
text::Json smart_verify(const AudioBuffer& audio, int rate, const text::Json& analysis, const MasterPlan& plan,
                        const std::set<std::string>& allowed, const std::optional<text::Json>& adaptive,
                        const std::vector<RenderStem>* stems = nullptr);

}  // namespace velmar::master
