#pragma once
// The decision focus of a song: its loudest sustained musical sections, found from cheap
// per-frame features (level, midrange share, spectral motion and six band energies), so that
// intros, breakdowns, fades and silence do not steer the mastering decisions.
// Pure functions on in-memory audio; any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/song_frames.h"
#include "core/audio_buffer.h"
#include "text/json_text.h"

namespace velmar::master {

// Columns of a feature row.
enum SectionFeatureColumn : std::size_t {
    FEATURE_ENERGY = 0,      // mean square of the frame's hop-long stretch, averaged over channels
    FEATURE_MID_ENERGY = 1,  // energy x power share of 300 Hz .. min(4 kHz, Nyquist)
    FEATURE_FLUX = 2,        // normalised positive spectral flux, 0..1
    FEATURE_BAND_0 = 3,      // energy x power share of [0,180), [180,600), [600,2k), [2k,4k),
                             // [4k,8k), [8k,inf) Hz in columns 3..8
    FEATURE_COLUMNS = 9,
};

using FeatureRow = std::array<double, FEATURE_COLUMNS>;

struct SectionFeatures {
    std::vector<FeatureRow> rows;  // one per frame
    std::size_t hop_frames = 0;    // samples between frame starts
};

// Feature frames of `audio` at `rate` Hz: FFT size 2^ceil(log2(max(256, 0.04 rate))) within
// 256..8192, hop half of it, ceil(length / hop) frames starting at multiples of the hop, each
// a symmetric-Hann-windowed stretch zero-padded past the end. Holds one spectrum at a time.
// A zero-length input gives no rows.
SectionFeatures section_feature_frames(const AudioBuffer& audio, int rate);
// The same rows from a song read a run of frames at a time.
SectionFeatures section_feature_frames(const SongFrames& song, int rate);

class FeatureFrameMaker;

// The same rows from a song that arrives as a sliding window of its frames, in order.
class SectionFeatureStream {
public:
    SectionFeatureStream(int rate, std::size_t frames, std::size_t channels);
    ~SectionFeatureStream();
    SectionFeatureStream(const SectionFeatureStream&) = delete;
    SectionFeatureStream& operator=(const SectionFeatureStream&) = delete;
    // Frames a window must reach back from its new frames: one analysis frame.
    std::size_t reach() const;
    // `window` holds song frames [first, end) and reaches back at least reach() frames before
    // the frames new since the last call; computes every frame that ends by `end`.
    void feed(const AudioBuffer& window, std::size_t first, std::size_t end);
    SectionFeatures take();  // once every frame was fed

private:
    std::unique_ptr<FeatureFrameMaker> maker_;
    SectionFeatures result_;
    std::size_t length_ = 0;
    std::size_t frame_count_ = 0;
    std::size_t next_ = 0;  // first frame not yet computed
};

// Focus score of samples [start, end) in dB: `rms_db` moved by at most 1.6 dB for midrange
// content and 0.8 dB for motion, relative to the song's references. `feature_mean` is the
// section's mean feature row; when absent it is computed from the section at `fs` Hz, and an
// empty section scores `rms_db`.
double section_focus_score(const AudioBuffer& audio, std::size_t start, std::size_t end, double rms_db,
                            double global_mid_ref, double global_flux_ref, int fs = 48000,
                            const std::optional<FeatureRow>& feature_mean = std::nullopt);

struct SustainedSections {
    AudioBuffer focus;       // the sections' samples joined in time order
    std::vector<std::array<std::size_t, 2>> focus_runs;  // the song frames [start, end) joined in it
    text::Json sections;       // array of {start_sec, duration_sec, score_db}, in time order
};

// Up to two (three from 70 s) loud, sustained and mutually different windows of 10-24 s,
// away from the song's edges. Songs under 16 s (and empty audio) are one section: the whole
// song with score 0.0. When every window is quieter than -65 dB, the centred window.
SustainedSections loudest_sustained_sections(const AudioBuffer& audio, int rate);
// The same, reading the song a run of frames at a time (the focus is read back section by
// section).
SustainedSections loudest_sustained_sections(const SongFrames& song, int rate);
// The same with the song's feature rows already computed (used only if the song needs them),
// without reading the focus: `focus` stays empty and `focus_runs` says what it joins.
SustainedSections sustained_section_runs(const SongFrames& song, int rate, SectionFeatures features);

struct SegmentBounds {
    std::int64_t start = 0;
    std::int64_t end = 0;  // may exceed `total` by one for an empty signal; callers clamp
};

// start clamped to 0..max(0, total - 1); end = max(start + 1, min(total, start + length)).
SegmentBounds safe_segment_bounds(std::int64_t start, std::int64_t length, std::int64_t total);

// The samples a section record covers: start = start_sec x rate and length = duration_sec x
// rate (at least 1) rounded to whole frames (ties to even); an absent start is 0, an absent or
// non-positive duration the whole audio; bounds as `safe_segment_bounds`. Times that are not
// finite read as absent.
AudioBuffer slice_audio_section(const AudioBuffer& audio, int rate, const text::Json& section);
// The bounds slice_audio_section cuts from a song of `frames` frames (end may pass `frames`
// by one for an empty song; the cut is clamped).
SegmentBounds section_frame_bounds(std::size_t frames, int rate, const text::Json& section);

}  // namespace velmar::master
