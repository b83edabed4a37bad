#pragma once
// Smart candidate selection: a handful of nearby dynamics settings rendered through the complete
// recommended chain on a few short passages of the song; one is adopted only when it scores
// clearly better than the suggestion without doing more harm to attacks or level movement.
// Also the validation passages, the full-chain plan and the score that the low-end guard and
// Smart verification reuse. Never fails the caller.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/audio_buffer.h"
#include "plan/master_plan.h"
#include "render/loudness_stage.h"
#include "smart/smart_passages.h"
#include "text/json_text.h"

namespace velmar::master {

inline constexpr const char* VERIFIED_TAG = "Verified on the track";

struct ValidationSection {
    double start_sec = 0.0;
    double duration_sec = 0.0;
    std::string kind;  // "loud", "quiet" or "transition"
};

// Up to two loud passages (the best decision sections), one quiet and one transition passage.
std::vector<ValidationSection> smart_validation_sections(const AudioBuffer& audio, int rate,
                                                         const text::Json& analysis);
std::vector<ValidationSection> smart_validation_sections(const SmartSong& song, int rate,
                                                         const text::Json& analysis);

// The indices of the sections the low-end guard renders: the first one and the first later one
// that is not loud.
std::vector<std::size_t> low_end_guard_section_indices(const std::vector<ValidationSection>& sections);

// Band widths in percent (low, low-mid, high-mid, high) for the suggestion on this song.
std::array<double, 4> smart_stereo_widths(const text::Json& suggestion, const text::Json& analysis);

// The master plan that renders `suggestion` through the complete chain at full intensity with
// the analysis' tonal plan as its EQ. `master_defaults` holds every master option at its
// default under its destination name.
MasterPlan smart_full_chain_plan(const text::Json& suggestion, const text::Json& analysis,
                                 const text::Json& master_defaults);

// The suggestion first, then nearby compression, compression transfer and push settings; no
// two with the same (compression, compression_2, limiter_push_db).
std::vector<text::Json> smart_candidate_variants(const text::Json& suggestion, std::string_view intent);

// Lower is better.
double score_smart_candidate(double source_crest_db, double after_crest_db, double limiter_gr_db,
                             double after_peak_db, double target_lufs, std::optional<double> after_lufs,
                             std::string_view intent, double adjustment_cost = 0.0, bool preserve_dynamics = false,
                             double attack_loss_db = 0.0, double pumping_db = 0.0);

// A passage window ready to render: the context window of a validation section in stereo.
struct ValidationWindow {
    ContextWindow window;
    std::string kind;
    AudioBuffer source_stretch;  // the measured stretch of the source
};

// The windows of the validation sections whose measured stretch has at least `min_frames`.
std::vector<ValidationWindow> validation_windows(const AudioBuffer& audio, int rate,
                                                 const std::vector<ValidationSection>& sections,
                                                 std::size_t min_frames);
std::vector<ValidationWindow> validation_windows(const SmartSong& song, int rate,
                                                 const std::vector<ValidationSection>& sections,
                                                 std::size_t min_frames);

// The measured stretch of a rendered window and the loudness stage's figures for it.
struct MeasuredStretch {
    AudioBuffer audio;
    double makeup_db = 0.0;
    double limiter_gr_db = 0.0;
};

// Renders the whole window with `plan` and `options` and returns its measured stretch; with
// `checkpoints` the render resumes from and leaves the window's chain checkpoints.
MeasuredStretch render_measured_stretch(const ContextWindow& window, int rate, const MasterPlan& plan,
                                        PassageCheckpoints* checkpoints = nullptr, const RenderOptions& options = {});

text::Json select_smart_candidate(const AudioBuffer& audio, int rate, const text::Json& analysis,
                                  const text::Json& suggestion, const text::Json& master_defaults,
                                  std::string_view intent = "balanced");
text::Json select_smart_candidate(const SmartSong& song, int rate, const text::Json& analysis,
                                  const text::Json& suggestion, const text::Json& master_defaults,
                                  std::string_view intent = "balanced");

}  // namespace velmar::master
