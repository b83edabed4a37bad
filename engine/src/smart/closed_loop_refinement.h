#pragma once
// Closed-loop refinement of a suggestion: the loudest decision section is rendered through a
// stripped-down chain (input gain, DC removal, the two compression stages, the loudness
// stage), and input gain, compression and limiter push are moved by small bounded steps
// according to what came out. Every move becomes an observation. Never fails the caller.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/audio_buffer.h"
#include "plan/master_plan.h"
#include "smart/smart_passages.h"
#include "text/json_text.h"

namespace velmar::master {

inline constexpr const char* CLOSED_LOOP_TAG = "Closed-loop refine";

struct Refinement {
    text::Json suggestion;
    std::vector<ObservationText> notes;
};

// The master plan of the stripped-down chain for `suggestion` (absolute values, every other
// processor off), with the loudness stage on or off.
MasterPlan minimal_dynamics_sim_plan(const text::Json& suggestion, const text::Json& analysis, bool loudness_on);

// No compression stage of at least 0.01 and an input gain under 0.05 dB: rendering would
// change nothing the refinement looks at.
bool closed_loop_dynamics_is_identity(const text::Json& suggestion);

// Pass 1: input gain and compression from the crest and peak of the focus before and after
// the stripped-down chain. `whole_file_peak_db` limits a raised input gain.
Refinement refine_from_focus_metrics(const text::Json& suggestion, double source_crest_db, double source_peak_db,
                                     double after_crest_db, double after_peak_db, double gain_cap_db = 3.0,
                                     double compression_cap = 0.12,
                                     std::optional<double> whole_file_peak_db = std::nullopt);

// Pass 2: limiter push (or input gain) from the limiter's gain reduction and, when trusted,
// the focus loudness after the loudness stage. Caps not given come from the intent.
Refinement refine_from_loudness_metrics(const text::Json& suggestion, double target_lufs,
                                        std::optional<double> measured_lufs, double limiter_gr_db,
                                        std::string_view intent = "balanced",
                                        std::optional<double> push_cap_db = std::nullopt,
                                        std::optional<double> max_gr_db = std::nullopt,
                                        bool trust_loudness = false);

// The refined suggestion: `suggestion` itself when the refinement does not run (song under
// 4 s, no decision section, focus under 2 s, failed first render), otherwise a copy with the
// moves and their observations.
text::Json closed_loop_refine_suggestion(const AudioBuffer& audio, int rate, const text::Json& analysis,
                                         const text::Json& suggestion, std::string_view intent = "balanced");
text::Json closed_loop_refine_suggestion(const SmartSong& song, int rate, const text::Json& analysis,
                                         const text::Json& suggestion, std::string_view intent = "balanced");

}  // namespace velmar::master
