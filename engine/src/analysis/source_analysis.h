#pragma once
// Source analysis: the measurement of one song that every later mastering decision reads.
// Whole-song loudness, peaks, crest factor, level, stereo correlation and tonal balance; a
// loudness range; and a richer measurement of the decision focus (the loudest sustained
// sections). Every number in the records is finite. Pure functions; any thread.
#include <cstddef>
#include <functional>
#include <optional>

#include "analysis/song_frames.h"
#include "core/audio_buffer.h"
#include "text/json_text.h"

namespace velmar::master {

// Loudness reported when the meter cannot measure (audio shorter than one 400 ms block) or
// reads no gated block (silence), LUFS.
inline constexpr double ANALYSIS_SILENT_LUFS = -70.0;

// Metrics record of `audio` at `rate` Hz, keys in order: sample_rate, duration_sec, channels,
// lufs, sample_peak_db, true_peak_db, crest_factor_db, rms_db, correlation, spectral_balance,
// then band_correlations (when asked for) and band_dynamics, onset_rate,
// low_end_variation_db (with dynamics). Levels to 2 decimals, correlations to 3.
// With `include_safety` off both peaks are 0.0; `known_true_peak_db` is reported instead of
// measuring the true peak (export precision, never below 8x oversampling). `audio` must hold
// at least one frame. `known_lufs`, a finite integrated loudness of these very samples
// (dsp::integrated_loudness), is reported instead of measuring it.
text::Json analysis_metrics(const AudioBuffer& audio, int rate, bool include_safety = true, int tp_oversample = 4,
                           bool include_band_correlations = false, bool include_dynamics = false,
                           std::optional<double> known_true_peak_db = std::nullopt,
                           std::optional<double> known_lufs = std::nullopt);

// A measurement that rides along the analysis's one pass over a song: `window`'s frame 0 is
// song frame `first` and it holds at least frames [first, end), of which [fresh, end) are new;
// it reaches back at least one second (or to the song's start) before `fresh` (a song held in
// memory is handed whole, with `first` 0). Called once per run, in order, on a pool thread.
using SongRunConsumer =
    std::function<void(const AudioBuffer& window, std::size_t first, std::size_t fresh, std::size_t end)>;

// analysis_metrics(song, rate, true, 2) of a song read at most `chunk_frames` (> 0) frames at a
// time, once, in the analysis's pass (`also` as there): the same record, bit for bit, without
// holding the song. `song` must hold at least one frame.
text::Json song_metrics(const SongFrames& song, int rate, std::size_t chunk_frames = SONG_CHUNK_FRAMES,
                        const SongRunConsumer& also = {});

// Loudness range in LU (2 decimals): P95 - P10 of the BS.1770 loudness of 3 s windows a
// second apart (at most 240 windows; a longer song widens the hop), after dropping windows
// at or below -70 LUFS and more than 20 LU under the energy mean. 0.0 for audio shorter than
// one window or with fewer than two measurable windows.
double loudness_range(const AudioBuffer& audio, int rate);
double loudness_range(const SongFrames& song, int rate);

// The eight decision fields of a metrics record that it holds, in order: lufs,
// crest_factor_db, correlation, spectral_balance, band_correlations, band_dynamics,
// onset_rate, low_end_variation_db.
text::Json section_decision_fields(const text::Json& metrics);

// Section records completed with their decision fields. An empty list comes back unchanged;
// a single section with `focused_metrics` given takes the fields of that focus record;
// otherwise each section is cut out and measured (safety off, band correlations and dynamics
// on); a cut of fewer than 2 frames keeps only its timing fields.
text::Json attach_section_metrics(const AudioBuffer& audio, int rate, const text::Json& sections,
                                 const text::Json* focused_metrics = nullptr);
text::Json attach_section_metrics(const SongFrames& song, int rate, const text::Json& sections,
                                 const text::Json* focused_metrics = nullptr);

// The analysis record: the whole-song metrics (true peak requested at 2x, so measured at 8x),
// loudness_range, decision_focus (metrics of the joined focus sections with band correlations
// and dynamics, carrying the whole song's peaks and loudness range) and decision_sections.
// `audio` must hold at least one frame.
text::Json analyze(const AudioBuffer& audio, int rate);
// The same record from a song read once, a run of frames at a time: it never needs the whole
// song at once. `also`, when given, is handed every run too.
text::Json analyze(const SongFrames& song, int rate, const SongRunConsumer& also = {});

}  // namespace velmar::master
