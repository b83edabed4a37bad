#pragma once
// The per-stem path of a stem render: stems with settings of their own run segments 1 and 2
// with a reduced plan (four at a time on the render pool), the stems are summed in their
// order, and the processed ones can be written out as files.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/audio_buffer.h"
#include "plan/master_plan.h"
#include "text/json_text.h"

namespace velmar::master {

// One stem as the render chain sees it.
struct RenderStem {
    std::string name = "stem";
    // The stem after its gain and the bus trim, the bus's length and rate; absent: the stem
    // takes no part in the render.
    std::optional<AudioBuffer> scaled;
    // The per-stem processing fields (as carry_stem_settings completes them) and the stem's
    // `peak_db` and `rms_db`.
    text::Json settings = text::Json::object();
};

// Fields of a stem's JSON object that never become per-stem settings.
inline constexpr std::array<const char*, 6> STEM_RESERVED_KEYS = {"name", "path", "audio", "index", "scaled", "gain_db"};

// Completes each stem's settings from its JSON object (same position in `specs`) and the
// stem-sum report: every non-reserved field copied; `eq` (empty list), `comp_amount` (0.0),
// `comp_mode` ("glue"), `comp_mix` (1.0, clamped to 0..1) filled in; `peak_db` and `rms_db`
// from the report's first `stems` entry of the same name (-6.0, and peak - 14.0).
void carry_stem_settings(std::vector<RenderStem>& stems, const text::Json& specs, const text::Json& sum_report);

// The reduced plan for segments 1 and 2 of one stem, or absent when the stem has nothing to do
// (no EQ band, compression off, resonance and saturation at most 0.005): a default plan with DC
// removal off and the stem's EQ bands, compression (`comp_amount`, `comp_mode`, `comp_mix`),
// resonance suppressor and saturator settings and its `peak_db` and `rms_db` as the source
// levels. A setting of the wrong kind fails with TypeError naming it.
std::optional<MasterPlan> stem_plan(const text::Json& settings);

// The file name a processed stem is written under: every character other than an ASCII letter,
// digit, ".", "_", "-" or blank becomes "_", surrounding blanks go, empty becomes "stem", then
// ".wav".
std::string stem_file_name(const std::string& name);

// The stem path: absent when no stem has scaled audio; otherwise the sum in stem order of the
// processed (or, without settings, untouched) stems, which run with the song plan's
// `stem_chain_order`. Writes every named stem that reached the bus to the plan's
// `processed_stems_dir` when it is non-empty, processed or, without processing of its own, as
// its summing input (24-bit WAV; a name already used in this render gets "_2", "_3", ... before
// ".wav") and appends to `notes` what it wrote and processed.
std::optional<AudioBuffer> render_stem_path(const std::vector<RenderStem>& stems, int rate, const MasterPlan& plan,
                                            std::vector<std::string>& notes);

}  // namespace velmar::master
