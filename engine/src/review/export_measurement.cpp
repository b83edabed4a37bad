#include "review/export_measurement.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "core/engine_error.h"
#include "core/worker_pool.h"
#include "dsp/db.h"
#include "dsp/loudness_meter.h"
#include "text/decimal_rounding.h"
#include "dsp/reconstruction_peak.h"
#include "dsp/true_peak.h"
#include "io/audio_file.h"
#include "io/decoder.h"
#include "io/input_checks.h"
#include "io/os_error.h"
#include "io/sound_file_reader.h"
#include "io/temp_file.h"

namespace velmar::master {

namespace {

constexpr const char* HEADER_MISMATCH = "Export file header does not match its audio format.";
constexpr const char* NO_FRAMES = "Export contains no decodable audio frames.";
constexpr const char* INVALID_SAMPLES = "Export contains invalid audio samples.";

constexpr std::size_t HEADER_BYTES = 12;

// Clicks: a step between neighbouring frames above 0.55 whose 5 ms surroundings stay quiet
// (RMS below 0.055); only the first three large steps of a block are examined.
constexpr double CLICK_STEP = 0.55;
constexpr double CLICK_QUIET_RMS = 0.055;
constexpr std::size_t CLICK_STEPS_EXAMINED = 3;
constexpr std::size_t CLICK_MIN_NEIGHBOURS = 5;
// Clipping: four consecutive frames each with a sample at 0.9995 or above in magnitude.
constexpr double CLIP_LEVEL = 0.9995;
constexpr std::size_t CLIP_RUN = 4;
// Mono: over each second, a level loss below -8 dB of the mid signal while the stereo RMS is
// above 0.018.
constexpr double MONO_MIN_RMS = 0.018;
constexpr double MONO_LOSS_DB = -8.0;
constexpr double ENERGY_FLOOR = 1e-30;
// True peak: windows of up to five seconds after a 256-frame tail; overs count above
// ceiling + 0.2 dB; one-second pieces place them.
constexpr double TRUE_PEAK_START_DB = -120.0;
constexpr std::size_t TRUE_PEAK_TAIL_FRAMES = 256;
constexpr int TRUE_PEAK_WINDOW_SEC = 5;
constexpr double OVER_MARGIN_DB = 0.2;
constexpr std::size_t MIN_PIECE_FRAMES = 4;
// The reading a master's ceiling is held to (dsp::ceiling_true_peak_db): export precision (the
// dense interpolation at 8x and the BS.1770-class one at 4x) or the 8x reconstruction when it
// reads higher, so that no file the stricter reading puts over its ceiling is read within it.
// A frame's interpolated samples depend on its neighbours up to the reconstruction's reach
// (134 frames; the short interpolators reach 10), so frames closer than that to a window's
// cut end are measured in the next window, whose 256-frame tail holds them, and every window
// keeps that many earlier frames in front of it.
constexpr int DENSE_FACTOR = 8;
constexpr std::size_t PEAK_CONTEXT_FRAMES = std::max(dsp::PEAK_HALO_FRAMES, dsp::RECONSTRUCTION_REACH_FRAMES);
static_assert(PEAK_CONTEXT_FRAMES <= TRUE_PEAK_TAIL_FRAMES);
constexpr std::size_t PEAK_STEP_FRAMES = 16384;
// Frames interpolated at a time within a piece (the scratch buffer of each thread).
constexpr std::size_t PEAK_SCRATCH_FRAMES = 4096;
// Abrupt edges: the edge frame above 0.08 and its 20 ms RMS above 0.035.
constexpr double EDGE_PEAK = 0.08;
constexpr double EDGE_RMS = 0.035;
// BS.1770 gating.
constexpr double LOUDNESS_OFFSET = -0.691;
constexpr double ABSOLUTE_GATE_LUFS = -70.0;
constexpr double RELATIVE_GATE_LU = 10.0;
constexpr std::size_t HOPS_PER_BLOCK = 4;

struct HotspotKind {
    const char* kind;
    const char* detail;
};

constexpr HotspotKind HOTSPOT_KINDS[] = {
    {"click", "Possible isolated click; audition before repairing."},
    {"clipping", "Consecutive samples near full scale; inspect the peak."},
    {"mono", "This passage loses substantial level in mono."},
    {"true_peak", "True peak exceeds the selected delivery ceiling."},
    {"start", "Audio begins away from zero; check for an abrupt start."},
    {"end", "Audio ends away from zero; check the tail."},
};

const char* detail_of(const std::string& kind) {
    for (const HotspotKind& entry : HOTSPOT_KINDS)
        if (kind == entry.kind) return entry.detail;
    return "";
}

// Largest absolute sample of frame `i` and the RMS over all channels of `count` frames from
// `first`, of channel-major audio; the sum runs frame by frame, channel by channel.
double frame_peak(const AudioBuffer& audio, std::size_t i) {
    double peak = 0.0;
    for (const auto& channel : audio.channels) peak = std::max(peak, std::abs(channel[i]));
    return peak;
}

double rms_of(const AudioBuffer& audio, std::size_t first, std::size_t count) {
    double sum = 0.0;
    for (std::size_t i = first; i < first + count; ++i)
        for (const auto& channel : audio.channels) sum += channel[i] * channel[i];
    return std::sqrt(sum / static_cast<double>(count * audio.channels.size()));
}

// Largest absolute value, in four independent lanes so that the loop vectorises.
double largest_magnitude(std::span<const double> values) {
    double lanes[4] = {0.0, 0.0, 0.0, 0.0};
    std::size_t k = 0;
    for (; k + 4 <= values.size(); k += 4)
        for (std::size_t l = 0; l < 4; ++l) {
            const double v = std::abs(values[k + l]);
            lanes[l] = v > lanes[l] ? v : lanes[l];
        }
    for (; k < values.size(); ++k) lanes[0] = std::max(lanes[0], std::abs(values[k]));
    return std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
}

std::size_t hop_for(int rate_hz) {
    const double hop = std::nearbyint(0.1 * static_cast<double>(rate_hz));
    return hop >= 1.0 ? static_cast<std::size_t>(hop) : 1;
}

// The first bytes of the file at `path` (fewer when it is shorter). Failures: the operating
// system's kind (missing file, no permission, a folder).
std::vector<unsigned char> read_head(const std::string& path) {
    io::check_path_text(path);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw io::os_error(errno, path);
    std::vector<unsigned char> head(HEADER_BYTES);
    std::size_t got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            throw io::os_error(error, path);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    head.resize(got);
    return head;
}

bool starts_with(std::span<const unsigned char> head, std::size_t offset, const char* text) {
    const std::size_t length = std::strlen(text);
    if (head.size() < offset + length) return false;
    return std::memcmp(head.data() + offset, text, length) == 0;
}

// Reads a file's blocks on a thread of its own, up to READ_AHEAD_BLOCKS ahead of the meter,
// so that decoding overlaps the measurement. Blocks come out in file order; a read failure
// comes out where the blocks it ended would have. Memory stays bounded by the ring.
constexpr std::size_t READ_AHEAD_BLOCKS = 32;

class BlockReadAhead {
public:
    BlockReadAhead(io::SoundFileReader& reader, std::size_t hop)
        : reader_(reader), hop_(hop), values_(hop * static_cast<std::size_t>(reader.channels())) {
        for (auto& slot : ring_) slot.samples.resize(values_);
        thread_ = std::thread([this] { produce(); });
    }
    ~BlockReadAhead() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    BlockReadAhead(const BlockReadAhead&) = delete;
    BlockReadAhead& operator=(const BlockReadAhead&) = delete;

    // The next block's frames (0 at the end); its samples stay valid until the next call.
    std::size_t next(std::span<const double>& samples) {
        std::unique_lock lock(mutex_);
        if (taken_) {
            ++head_;
            --filled_;
            taken_ = false;
            changed_.notify_all();
        }
        changed_.wait(lock, [&] { return filled_ > 0 || finished_; });
        if (filled_ == 0) {
            if (error_) std::rethrow_exception(error_);
            return 0;
        }
        Slot& slot = ring_[head_ % READ_AHEAD_BLOCKS];
        taken_ = true;
        samples = std::span<const double>(slot.samples.data(), slot.frames * (values_ / hop_));
        return slot.frames;
    }

private:
    struct Slot {
        std::vector<double> samples;
        std::size_t frames = 0;
    };

    void produce() {
        std::size_t tail = 0;
        try {
            for (;;) {
                {
                    std::unique_lock lock(mutex_);
                    changed_.wait(lock, [&] { return filled_ < READ_AHEAD_BLOCKS || stopping_; });
                    if (stopping_) break;
                }
                // The slot is free: the meter only reads slots up to filled_.
                Slot& slot = ring_[tail % READ_AHEAD_BLOCKS];
                const std::size_t got = reader_.read(slot.samples, hop_);
                if (got == 0) break;
                slot.frames = got;
                ++tail;
                {
                    const std::lock_guard lock(mutex_);
                    ++filled_;
                }
                changed_.notify_all();
                if (got < hop_) break;
            }
        } catch (...) {
            const std::lock_guard lock(mutex_);
            error_ = std::current_exception();
        }
        {
            const std::lock_guard lock(mutex_);
            finished_ = true;
        }
        changed_.notify_all();
    }

    io::SoundFileReader& reader_;
    std::size_t hop_;
    std::size_t values_;
    std::array<Slot, READ_AHEAD_BLOCKS> ring_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t head_ = 0;
    std::size_t filled_ = 0;
    bool taken_ = false;
    bool finished_ = false;
    bool stopping_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

text::Json measure_open_file(io::SoundFileReader& reader, std::optional<std::string> subtype,
                           std::optional<double> ceiling_dbtp) {
    const int rate = reader.sample_rate();
    const int channels = reader.channels();
    if (rate <= 0 || channels < 1 || channels > EXPORT_MAX_CHANNELS || reader.frames() <= 0)
        throw value_error(NO_FRAMES);
    ExportMeter meter(rate, channels, reader.frames(), ceiling_dbtp);
    std::int64_t read_frames = 0;
    {
        BlockReadAhead blocks(reader, meter.hop_frames());
        std::span<const double> samples;
        for (std::size_t got; (got = blocks.next(samples)) > 0;) {
            meter.add_block(samples, got);
            read_frames += static_cast<std::int64_t>(got);
        }
    }
    // A header that promises frames the file does not hold, down to none, is not a measurement.
    if (read_frames == 0) throw value_error(NO_FRAMES);
    return meter.finish(subtype);
}

}  // namespace

bool export_header_matches(const std::string& extension, std::span<const unsigned char> head) {
    if (extension == ".wav")
        return (starts_with(head, 0, "RIFF") || starts_with(head, 0, "RF64")) && starts_with(head, 8, "WAVE");
    if (extension == ".flac") return starts_with(head, 0, "fLaC");
    if (extension == ".mp3")
        return starts_with(head, 0, "ID3") || (head.size() >= 2 && head[0] == 0xFF && (head[1] & 0xE0) == 0xE0);
    if (extension == ".m4a") return starts_with(head, 4, "ftyp");
    return false;
}

text::Json measure_export_file(const std::string& path, std::optional<double> ceiling_dbtp) {
    const std::string extension = io::audio_extension(path);
    const std::vector<unsigned char> head = read_head(path);
    if (!export_header_matches(extension, head)) throw value_error(HEADER_MISMATCH);

    if (extension == ".mp3" || extension == ".m4a") {
        // The decoded copy lives until this scope ends, whichever way it ends.
        const io::TempFile decoded = io::decode_to_temp_wav(path);
        io::SoundFileReader reader(decoded.path());
        return measure_open_file(reader, std::nullopt, ceiling_dbtp);
    }
    io::SoundFileReader reader(path);
    return measure_open_file(reader, reader.subtype_name(), ceiling_dbtp);
}

ExportMeter::ExportMeter(int rate_hz, int channels, std::int64_t stated_frames, std::optional<double> ceiling_dbtp)
    : rate_(rate_hz),
      channels_(channels),
      stated_frames_(stated_frames),
      ceiling_dbtp_(ceiling_dbtp),
      hop_(hop_for(rate_hz)),
      edge_frames_(static_cast<std::size_t>(std::max(1, rate_hz / 50))),
      click_radius_(static_cast<std::size_t>(std::max(1, rate_hz / 200))),
      true_peak_db_(TRUE_PEAK_START_DB) {
    const auto channel_count = static_cast<std::size_t>(channels);
    const std::size_t window_capacity = PEAK_CONTEXT_FRAMES + TRUE_PEAK_TAIL_FRAMES + static_cast<std::size_t>(TRUE_PEAK_WINDOW_SEC) *
                                                                  static_cast<std::size_t>(rate_hz) + hop_;
    window_ = AudioBuffer(channel_count, 0);
    for (auto& channel : window_.channels) channel.reserve(window_capacity);
    const auto stages = dsp::k_weighting_sos(static_cast<double>(rate_hz));
    for (std::size_t c = 0; c < channel_count; ++c) k_weighting_.emplace_back(stages);
    filtered_.assign(channel_count, std::vector<double>(hop_));
    pending_energies_.resize(channel_count);
    pending_blocks_.reserve(static_cast<std::size_t>(TRUE_PEAK_WINDOW_SEC) * static_cast<std::size_t>(rate_hz) / hop_ + 2);
    hop_energies_.reserve(static_cast<std::size_t>(std::max<std::int64_t>(stated_frames, 0)) / hop_ * channel_count +
                          channel_count);
}

void ExportMeter::record(const char* kind, double time_sec, std::optional<double> value_db) {
    if (hotspots_.size() >= EXPORT_MAX_HOTSPOTS) return;
    std::size_t same_kind = 0;
    for (const Hotspot& spot : hotspots_) {
        if (spot.kind != kind) continue;
        ++same_kind;
        if (std::abs(time_sec - spot.time_sec) < EXPORT_HOTSPOT_SPACING_SEC) return;
    }
    if (same_kind >= EXPORT_MAX_HOTSPOTS_PER_KIND) return;
    std::optional<double> rounded_value;
    if (value_db) rounded_value = text::round_decimals(*value_db, 1);
    hotspots_.push_back({kind, text::round_decimals(std::max(0.0, time_sec), 2), rounded_value});
}

void ExportMeter::scan_pending_blocks(std::vector<BlockEvent>& events) {
    // Runs beside the true-peak pieces and the loudness filters: it owns the edge, mono and
    // sample-peak state, and its hotspots wait in `events` to be recorded in block order.
    const double rate = static_cast<double>(rate_);
    for (std::size_t b = 0; b < pending_blocks_.size(); ++b) {
        const PendingBlock& block = pending_blocks_[b];
        const std::size_t at = block.offset;
        const std::size_t frames = block.frames;
        const std::int64_t first_frame = block.first_frame;

        // Edges: the first block's first frame and 20 ms; every block's last frame and 20 ms.
        const std::size_t edge = std::min(frames, edge_frames_);
        if (first_frame == 0) {
            first_frame_peak_ = frame_peak(window_, at);
            first_rms_ = rms_of(window_, at, edge);
        }
        last_frame_peak_ = frame_peak(window_, at + frames - 1);
        last_rms_ = rms_of(window_, at + frames - edge, edge);

        if (frames > 2) find_clicks_and_clipping(b, events);

        if (channels_ == 2) {
            const double* left_samples = window_[0].data() + at;
            const double* right_samples = window_[1].data() + at;
            for (std::size_t i = 0; i < frames; ++i) {
                const double left = left_samples[i];
                const double right = right_samples[i];
                const double mid = 0.5 * (left + right);
                mono_mid_energy_ += mid * mid;
                mono_stereo_energy_ += 0.5 * (left * left + right * right);
            }
            mono_frames_ += static_cast<std::int64_t>(frames);
            if (mono_frames_ >= rate_) {
                const double stereo_rms = std::sqrt(mono_stereo_energy_ / static_cast<double>(mono_frames_));
                const double loss = 10.0 * std::log10(std::max(mono_mid_energy_, ENERGY_FLOOR) /
                                                      std::max(mono_stereo_energy_, ENERGY_FLOOR));
                if (stereo_rms > MONO_MIN_RMS && loss < MONO_LOSS_DB) {
                    const double end_frame = static_cast<double>(first_frame + static_cast<std::int64_t>(frames));
                    events.push_back({b, false, "mono", (end_frame - 0.5 * static_cast<double>(mono_frames_)) / rate, loss});
                }
                mono_mid_energy_ = 0.0;
                mono_stereo_energy_ = 0.0;
                mono_frames_ = 0;
            }
        }

        for (const auto& channel : window_.channels)
            peak_ = std::max(peak_, largest_magnitude(std::span<const double>(channel.data() + at, frames)));
    }
}

void ExportMeter::find_clicks_and_clipping(std::size_t block_index, std::vector<BlockEvent>& events) const {
    const PendingBlock& block = pending_blocks_[block_index];
    const std::size_t at = block.offset;
    const std::size_t frames = block.frames;
    const double rate = static_cast<double>(rate_);
    const auto& channels = window_.channels;

    // Steps between neighbouring frames; the first three above the click step are examined
    // in order, and the first whose surroundings are quiet is the block's click.
    std::size_t examined = 0;
    for (std::size_t i = 0; i + 1 < frames && examined < CLICK_STEPS_EXAMINED; ++i) {
        double step = 0.0;
        for (const auto& channel : channels) step = std::max(step, std::abs(channel[at + i + 1] - channel[at + i]));
        if (!(step > CLICK_STEP)) continue;
        ++examined;
        const std::size_t lo = i >= click_radius_ ? i - click_radius_ : 0;
        const std::size_t hi = std::min(frames, i + click_radius_);
        if (hi - lo >= CLICK_MIN_NEIGHBOURS && rms_of(window_, at + lo, hi - lo) < CLICK_QUIET_RMS) {
            events.push_back({block_index, true, "click",
                              static_cast<double>(block.first_frame + static_cast<std::int64_t>(i)) / rate,
                              std::nullopt});
            break;
        }
    }

    if (frames < CLIP_RUN) return;
    std::size_t run = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        bool hot = false;
        for (std::size_t c = 0; c < channels.size() && !hot; ++c) hot = std::abs(channels[c][at + i]) >= CLIP_LEVEL;
        run = hot ? run + 1 : 0;
        if (run == CLIP_RUN) {
            const std::size_t start = i + 1 - CLIP_RUN;
            events.push_back({block_index, true, "clipping",
                              static_cast<double>(block.first_frame + static_cast<std::int64_t>(start)) / rate,
                              std::nullopt});
            return;
        }
    }
}

void ExportMeter::filter_pending_blocks(std::size_t channel) {
    // Both K-weighting stages, state carried from block to block; whole hops give energies.
    std::vector<double>& out = filtered_[channel];
    std::vector<double>& energies = pending_energies_[channel];
    energies.clear();
    for (const PendingBlock& block : pending_blocks_) {
        const std::span<double> filtered(out.data(), block.frames);
        k_weighting_[channel].process(std::span<const double>(window_[channel].data() + block.offset, block.frames),
                                      filtered);
        if (block.frames == hop_) {
            double sum = 0.0;
            for (const double v : filtered) sum += v * v;
            energies.push_back(sum / static_cast<double>(block.frames));
        }
    }
}

void ExportMeter::add_block(std::span<const double> x, std::size_t frames) {
    if (frames == 0) return;
    const auto channels = static_cast<std::size_t>(channels_);
    const std::size_t count = frames * channels;
    for (std::size_t k = 0; k < count; ++k)
        if (!std::isfinite(x[k])) throw value_error(INVALID_SAMPLES);

    // The block joins the pending window; its other measurements run with the window's.
    const std::size_t window_before = window_.frames();
    for (std::size_t c = 0; c < channels; ++c) {
        auto& channel = window_[c];
        channel.resize(window_before + frames);
        for (std::size_t i = 0; i < frames; ++i) channel[window_before + i] = x[i * channels + c];
    }
    pending_blocks_.push_back({window_before, frames, frames_});
    frames_ += static_cast<std::int64_t>(frames);

    const std::size_t pending = window_.frames() - context_frames_ - tail_frames_;
    if (pending >= static_cast<std::size_t>(TRUE_PEAK_WINDOW_SEC) * static_cast<std::size_t>(rate_) ||
        frames_ >= stated_frames_)
        measure_true_peak_window(true);
}

double ExportMeter::interpolated_peak_db(std::size_t first, std::size_t last, bool with_pending_blocks) {
    // Each channel's three readings (the dense interpolation, the BS.1770 one and the 8x
    // reconstruction), each cut into the PEAK_STEP_FRAMES pieces one pass reads, are tasks of
    // the piece pool: they are most of a measurement's time. The pending blocks' loudness
    // filters (one task per channel) and their scan for clicks, clipping, mono loss, edges and
    // the sample peak (one task) run beside them, each in its own order. The pieces are
    // combined in that pass's order, so the figure has the same bits however many threads ran.
    enum class Reading { dense, bs1770, reconstruction, loudness_filter, block_scan };
    struct Piece {
        std::size_t channel;
        Reading reading;
        std::size_t start;
        std::size_t end;
    };
    std::vector<Piece> pieces;
    std::vector<BlockEvent> events;
    if (with_pending_blocks && !pending_blocks_.empty()) {
        pieces.push_back({0, Reading::block_scan, 0, 0});
        for (std::size_t c = 0; c < window_.channels.size(); ++c) pieces.push_back({c, Reading::loudness_filter, 0, 0});
    }
    const std::size_t first_piece = pieces.size();
    for (std::size_t c = 0; c < window_.channels.size(); ++c) {
        for (const Reading reading : {Reading::dense, Reading::bs1770, Reading::reconstruction}) {
            for (std::size_t start = first; start < last; start += PEAK_STEP_FRAMES) {
                pieces.push_back({c, reading, start, std::min(last, start + PEAK_STEP_FRAMES)});
            }
        }
    }
    const std::vector<double> values = piece_pool().map(pieces.size(), [&](std::size_t i) {
        const Piece& piece = pieces[i];
        if (piece.reading == Reading::block_scan) {
            scan_pending_blocks(events);
            return 0.0;
        }
        if (piece.reading == Reading::loudness_filter) {
            filter_pending_blocks(piece.channel);
            return 0.0;
        }
        const std::span<const double> signal(window_.channels[piece.channel]);
        if (piece.reading == Reading::reconstruction) return dsp::reconstruction_peak(signal, piece.start, piece.end);
        const int factor = piece.reading == Reading::dense ? DENSE_FACTOR : dsp::BS1770_CLASS_FACTOR;
        const double beta = piece.reading == Reading::dense ? dsp::DENSE_PEAK_KAISER_BETA : dsp::BS1770_CLASS_KAISER_BETA;
        // A small scratch buffer per thread, kept for the thread's life: the interpolated
        // samples of a run of frames are the same bits wherever the run is cut.
        thread_local std::vector<double> interpolated(PEAK_SCRATCH_FRAMES * static_cast<std::size_t>(DENSE_FACTOR));
        double largest = 0.0;
        for (std::size_t start = piece.start; start < piece.end; start += PEAK_SCRATCH_FRAMES) {
            const std::size_t end = std::min(piece.end, start + PEAK_SCRATCH_FRAMES);
            const std::span<double> out(interpolated.data(), (end - start) * static_cast<std::size_t>(factor));
            dsp::resample_peak_chunk(signal, start, end, factor, beta, out);
            largest = std::max(largest, largest_magnitude(out));
        }
        return largest;
    });

    if (first_piece > 0) {
        // The pending blocks' hotspots in the order one block after another records them: a
        // block is searched for clicks and clipping only while the list has room.
        std::size_t e = 0;
        for (std::size_t b = 0; b < pending_blocks_.size(); ++b) {
            const bool searched = hotspots_.size() < EXPORT_MAX_HOTSPOTS;
            for (; e < events.size() && events[e].block == b; ++e)
                if (searched || !events[e].searched) record(events[e].kind, events[e].time_sec, events[e].value_db);
        }
        for (std::size_t h = 0; h < pending_energies_[0].size(); ++h)
            for (std::size_t c = 0; c < window_.channels.size(); ++c) hop_energies_.push_back(pending_energies_[c][h]);
        pending_blocks_.clear();
    }

    double peak = 0.0;
    std::size_t i = first_piece;
    while (i < pieces.size()) {
        if (pieces[i].reading != Reading::reconstruction) {
            // A NaN piece leaves the reading as it was, as in one pass.
            peak = std::max(peak, values[i]);
            ++i;
            continue;
        }
        // The reconstruction of the whole range in one call: NaN (and so no reading) when any
        // piece is, else the largest piece (its value does not depend on where the range is cut).
        const std::size_t channel = pieces[i].channel;
        double reconstruction = 0.0;
        bool finite = true;
        for (; i < pieces.size() && pieces[i].reading == Reading::reconstruction && pieces[i].channel == channel; ++i) {
            if (std::isnan(values[i])) finite = false;
            reconstruction = std::max(reconstruction, values[i]);
        }
        if (finite) peak = std::max(peak, reconstruction);
    }
    return dsp::lin_to_db(peak);
}

void ExportMeter::measure_true_peak_window(bool flag_overs) {
    // Window frames are counted after the context frames at the front of window_. Frames
    // measured now: the whole window, tail included, except its last frames while their
    // right-hand neighbours are still to come (all of them once the file has ended); those
    // frames are in the next window's tail.
    const std::size_t length = window_.frames() - context_frames_;
    const bool file_ended = !flag_overs || frames_ >= stated_frames_;
    const std::size_t last = file_ended ? length : length - std::min(length, PEAK_CONTEXT_FRAMES);
    if (last == 0) interpolated_peak_db(0, 0, true);  // the pending blocks alone
    if (last > 0) {
        const double rate = static_cast<double>(rate_);
        const double window_db = interpolated_peak_db(context_frames_, context_frames_ + last, true);
        true_peak_db_ = std::max(true_peak_db_, window_db);

        if (flag_overs && ceiling_dbtp_ && window_db > *ceiling_dbtp_ + OVER_MARGIN_DB) {
            const auto piece_step = static_cast<std::size_t>(rate_);
            for (std::size_t offset = 0; offset < length; offset += piece_step) {
                const std::size_t lo = offset >= TRUE_PEAK_TAIL_FRAMES ? offset - TRUE_PEAK_TAIL_FRAMES : 0;
                const std::size_t hi = std::min(length, offset + piece_step);
                const std::size_t piece_length = hi - lo;
                const std::size_t measured_hi = std::min(hi, last);
                if (piece_length < MIN_PIECE_FRAMES || measured_hi <= lo) continue;
                const double piece_db = interpolated_peak_db(context_frames_ + lo, context_frames_ + measured_hi);
                if (piece_db > *ceiling_dbtp_ + OVER_MARGIN_DB) {
                    const double centre = static_cast<double>(window_start_frame_) + static_cast<double>(offset) +
                                          0.5 * static_cast<double>(std::min(piece_step, piece_length));
                    record("true_peak", centre / rate, piece_db);
                }
            }
        }
    }

    // The next window starts with this one's last 256 frames, preceded by up to
    // PEAK_CONTEXT_FRAMES earlier frames that only serve as the interpolation's neighbours.
    const std::size_t keep = std::min(TRUE_PEAK_TAIL_FRAMES, length);
    const std::size_t context = std::min(PEAK_CONTEXT_FRAMES, window_.frames() - keep);
    const std::size_t moved = keep + context;
    for (auto& channel : window_.channels) {
        std::copy(channel.end() - static_cast<std::ptrdiff_t>(moved), channel.end(), channel.begin());
        channel.resize(moved);
    }
    window_start_frame_ += static_cast<std::int64_t>(length - keep);
    tail_frames_ = keep;
    context_frames_ = context;
    tail_unmeasured_ = last < length;
}

std::optional<double> ExportMeter::integrated_loudness() const {
    const auto channels = static_cast<std::size_t>(channels_);
    const std::size_t hops = hop_energies_.size() / channels;
    if (hops < HOPS_PER_BLOCK) return std::nullopt;
    const std::size_t blocks = hops - HOPS_PER_BLOCK + 1;

    std::vector<double> weights(channels);
    for (std::size_t c = 0; c < channels; ++c) weights[c] = dsp::loudness_channel_weight(c);
    // Per-channel power of every 400 ms block and its gain-weighted loudness.
    std::vector<double> powers(blocks * channels);
    std::vector<double> block_lufs(blocks);
    for (std::size_t j = 0; j < blocks; ++j) {
        double weighted = 0.0;
        for (std::size_t c = 0; c < channels; ++c) {
            double sum = 0.0;
            for (std::size_t k = 0; k < HOPS_PER_BLOCK; ++k) sum += hop_energies_[(j + k) * channels + c];
            powers[j * channels + c] = sum / static_cast<double>(HOPS_PER_BLOCK);
            weighted += weights[c] * powers[j * channels + c];
        }
        block_lufs[j] = LOUDNESS_OFFSET + 10.0 * std::log10(std::max(weighted, ENERGY_FLOOR));
    }

    // Gain-weighted mean power of the blocks that pass `keep`, or nullopt when none does.
    auto gated_power = [&](auto keep) -> std::optional<double> {
        std::vector<double> sums(channels, 0.0);
        std::size_t kept = 0;
        for (std::size_t j = 0; j < blocks; ++j) {
            if (!keep(block_lufs[j])) continue;
            ++kept;
            for (std::size_t c = 0; c < channels; ++c) sums[c] += powers[j * channels + c];
        }
        if (kept == 0) return std::nullopt;
        double weighted = 0.0;
        for (std::size_t c = 0; c < channels; ++c) weighted += weights[c] * (sums[c] / static_cast<double>(kept));
        return weighted;
    };

    const auto absolute = gated_power([](double lufs) { return lufs >= ABSOLUTE_GATE_LUFS; });
    if (!absolute) return std::nullopt;
    const double relative_lufs = LOUDNESS_OFFSET + 10.0 * std::log10(*absolute) - RELATIVE_GATE_LU;
    const auto gated = gated_power(
        [&](double lufs) { return lufs > relative_lufs && lufs > ABSOLUTE_GATE_LUFS; });
    if (!gated) return std::nullopt;
    return LOUDNESS_OFFSET + 10.0 * std::log10(*gated);
}

text::Json ExportMeter::finish(const std::optional<std::string>& subtype) {
    // A file that ended before its stated length: what is pending still counts for the true
    // peak, but flags no over.
    if (tail_unmeasured_ || window_.frames() > context_frames_ + tail_frames_) measure_true_peak_window(false);

    if (frames_ > rate_ / 2) {
        if (first_frame_peak_ > EDGE_PEAK && first_rms_ > EDGE_RMS) record("start", 0.0);
        if (last_frame_peak_ > EDGE_PEAK && last_rms_ > EDGE_RMS)
            record("end", static_cast<double>(frames_) / static_cast<double>(rate_));
    }
    const std::optional<double> lufs = integrated_loudness();

    std::stable_sort(hotspots_.begin(), hotspots_.end(),
                     [](const Hotspot& a, const Hotspot& b) { return a.time_sec < b.time_sec; });
    text::Json spots = text::Json::array();
    for (const Hotspot& spot : hotspots_) {
        text::Json item = text::Json::object();
        item["kind"] = spot.kind;
        item["time_sec"] = spot.time_sec;
        item["detail"] = detail_of(spot.kind);
        if (spot.value_db) item["value_db"] = *spot.value_db;
        spots.push_back(std::move(item));
    }

    text::Json document = text::Json::object();
    document["sample_rate"] = rate_;
    document["channels"] = channels_;
    document["frames"] = frames_;
    document["duration_sec"] = static_cast<double>(frames_) / static_cast<double>(rate_);
    document["subtype"] = subtype ? text::Json(*subtype) : text::Json(nullptr);
    document["lufs"] = lufs ? text::Json(*lufs) : text::Json(nullptr);
    document["sample_peak_db"] = dsp::lin_to_db(peak_);
    document["true_peak_db"] = true_peak_db_;
    document["hotspots"] = std::move(spots);
    return document;
}

}  // namespace velmar::master
