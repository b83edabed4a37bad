#pragma once
// Export measurement: the facts of a finished delivery file as the user will receive it. The
// file's header must match its extension; MP3 and M4A files are decoded by the external
// decoder into a temporary WAV that is removed on every path. The audio is read in 100 ms
// blocks with bounded memory: integrated loudness (BS.1770 gating on 100 ms hop energies),
// sample peak, true peak over windows of at most five seconds, and up to 24 timed hotspots
// worth a listen (isolated clicks, runs near full scale, passages that lose level in mono,
// true-peak overs above a delivery ceiling, abrupt starts and ends). Called from one thread;
// its parts run on the piece pool.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/audio_buffer.h"
#include "dsp/iir_filter.h"
#include "text/json_text.h"

namespace velmar::master {

inline constexpr std::size_t EXPORT_MAX_HOTSPOTS = 24;
inline constexpr std::size_t EXPORT_MAX_HOTSPOTS_PER_KIND = 5;
inline constexpr double EXPORT_HOTSPOT_SPACING_SEC = 1.0;
inline constexpr int EXPORT_MAX_CHANNELS = 8;

// The verify-export document of the file at `path`:
// {sample_rate, channels, frames, duration_sec, subtype, lufs, sample_peak_db, true_peak_db,
//  hotspots}. `ceiling_dbtp` enables the true-peak hotspots (overs above ceiling + 0.2 dB).
// Failures: ValueError "Export file header does not match its audio format.", "Export contains
// no decodable audio frames.", "Export contains invalid audio samples."; the operating
// system's kind for a missing or unreadable file; FileNotFoundError / CalledProcessError from
// the decoder; LibsndfileError for a file libsndfile cannot open or read.
text::Json measure_export_file(const std::string& path, std::optional<double> ceiling_dbtp);

// Whether the first (up to 12) bytes `head` of a file fit its lower-case `extension`:
// ".wav" RIFF/RF64 + WAVE, ".flac" fLaC, ".mp3" ID3 or an MPEG frame sync, ".m4a" ftyp at
// byte 4. Any other extension never fits.
bool export_header_matches(const std::string& extension, std::span<const unsigned char> head);

// The streaming measurement behind measure_export_file, fed block by block. Blocks are one
// hop (max(1, 0.1 x rate rounded) frames) each, except that the last may be shorter.
//
// True peak: the audio is measured in windows of up to five seconds that start with the last
// 256 frames of the window before, and a window over the ceiling in one-second pieces that
// each reach 256 frames back. Every frame is interpolated with its real neighbours, exactly as
// in a whole-file interpolation (only the file's own ends count as silence): a window keeps a
// few earlier frames in front of it for that, and its last frames wait for the next window,
// where they are part of the tail. So the running true peak equals the true peak of the whole
// file, and the silence that a cut window would otherwise imply beyond its edges never reads
// as an over.
class ExportMeter {
public:
    // rate_hz > 0, channels 1..8; `stated_frames` is the length the file's header announces
    // (the last true-peak window is measured when that frame has been read).
    ExportMeter(int rate_hz, int channels, std::int64_t stated_frames, std::optional<double> ceiling_dbtp);

    std::size_t hop_frames() const { return hop_; }

    // One block of `frames` interleaved frames (frames x channels values). Throws ValueError
    // "Export contains invalid audio samples." for a non-finite sample.
    void add_block(std::span<const double> interleaved, std::size_t frames);

    // Ends the measurement and returns the document; `subtype` is the stored sample format's
    // name (null for decoded files).
    text::Json finish(const std::optional<std::string>& subtype);

private:
    struct Hotspot {
        std::string kind;
        double time_sec;
        std::optional<double> value_db;
    };

    // A block read but not yet scanned or filtered: where it sits in window_, its length and
    // its first frame in the file.
    struct PendingBlock {
        std::size_t offset;
        std::size_t frames;
        std::int64_t first_frame;
    };
    // A hotspot a pending block's scan found; `searched` ones (clicks, clipping) count only
    // when the list had room as their block began.
    struct BlockEvent {
        std::size_t block;
        bool searched;
        const char* kind;
        double time_sec;
        std::optional<double> value_db;
    };

    void record(const char* kind, double time_sec, std::optional<double> value_db = std::nullopt);
    void scan_pending_blocks(std::vector<BlockEvent>& events);
    void find_clicks_and_clipping(std::size_t block_index, std::vector<BlockEvent>& events) const;
    void filter_pending_blocks(std::size_t channel);
    void measure_true_peak_window(bool flag_overs);
    // With `with_pending_blocks`, the pending blocks are scanned and filtered alongside.
    double interpolated_peak_db(std::size_t first, std::size_t last, bool with_pending_blocks = false);
    std::optional<double> integrated_loudness() const;

    int rate_;
    int channels_;
    std::int64_t stated_frames_;
    std::optional<double> ceiling_dbtp_;
    std::size_t hop_;
    std::size_t edge_frames_;   // 20 ms, for the start and end tests
    std::size_t click_radius_;  // 5 ms

    std::int64_t frames_ = 0;
    double peak_ = 0.0;
    double true_peak_db_;
    std::vector<Hotspot> hotspots_;

    double first_frame_peak_ = 0.0;
    double first_rms_ = 0.0;
    double last_frame_peak_ = 0.0;
    double last_rms_ = 0.0;

    double mono_mid_energy_ = 0.0;
    double mono_stereo_energy_ = 0.0;
    std::int64_t mono_frames_ = 0;

    AudioBuffer window_;                   // context frames, then the kept tail, then the pending blocks
    std::size_t context_frames_ = 0;       // frames of window_ before the window (neighbours only)
    std::size_t tail_frames_ = 0;          // frames of the window that are the kept tail
    bool tail_unmeasured_ = false;         // the tail holds frames whose true peak is not yet taken
    std::int64_t window_start_frame_ = 0;  // file frame of the window's first frame (tail included)

    std::vector<PendingBlock> pending_blocks_;  // blocks of the pending window, in file order

    std::vector<dsp::SosFilter> k_weighting_;  // per channel: shelving pre-filter, then high-pass
    std::vector<std::vector<double>> filtered_;          // per channel: one block's filtered frames
    std::vector<std::vector<double>> pending_energies_;  // per channel: the pending whole hops' energies
    std::vector<double> hop_energies_;  // hop-major, `channels_` values per hop
};

}  // namespace velmar::master
