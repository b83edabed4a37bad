#pragma once
// Passages of a song as the Smart steps render them: a measured stretch together with up to
// nine seconds of the audio before it, so that the chain's envelopes and filters have settled
// when the stretch begins; only the stretch is judged. Pure functions, any thread.
#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/audio_buffer.h"
#include "render/render_checkpoints.h"
#include "text/json_text.h"

namespace velmar::master {

inline constexpr double SMART_CONTEXT_SECONDS = 9.0;
inline constexpr double SMART_MEASURE_SECONDS = 6.0;
// Shorter songs are left as the recommendation made them (the low-end guard still runs).
inline constexpr double SMART_MIN_SONG_SECONDS = 4.0;

struct ContextWindow {
    AudioBuffer audio;       // context followed by the measured stretch
    std::size_t offset = 0;  // first frame of the measured stretch inside `audio`
    std::size_t first_frame = 0;  // first frame of `audio` inside the song

    std::size_t measured_frames() const { return audio.frames() - offset; }
};

// Chain checkpoints of one passage window, shared by the renders of its candidates: settings
// that differ only from a later segment on resume there instead of rendering the window from
// its start. Safe to use from several renders at once; lives as long as its passage.
class PassageCheckpoints final : public RenderCheckpointStore {
public:
    PassageCheckpoints() = default;
    // A store that also resumes from what `earlier` holds: the checkpoints an earlier Smart
    // step left on the same window. What this store records stays its own.
    explicit PassageCheckpoints(std::shared_ptr<PassageCheckpoints> earlier);

    void bind_input(const text::Json& identity, std::size_t frames) override;
    std::optional<RenderCheckpoint> get(int level, const std::string& fingerprint) override;
    void put(int level, const std::string& fingerprint, const AudioBuffer& audio, const ChainGains& gains) override;
    // Keeps what is stored and takes nothing more: once the settings every other candidate
    // resumes from have rendered, the others' own checkpoints would only hold memory.
    void stop_recording();
    // Gives up every checkpoint held (those of `earlier` stay) and takes no more: for a window
    // no later render of the song resumes on.
    void release();
    // Takes no checkpoint after segment `level`: one that no render of the step resumes from
    // would only hold memory (a render that could resume there resumes earlier instead).
    void skip_level(int level);

private:
    std::shared_ptr<PassageCheckpoints> earlier_;
    std::mutex mutex_;
    bool recording_ = true;
    std::array<bool, CHECKPOINT_LEVELS + 1> skipped_{};
    std::map<std::pair<int, std::string>, RenderCheckpoint> entries_;
};

// Mean power of each second of `audio` over all its channels (the last second possibly
// shorter); empty for an empty song or a rate below 1.
std::vector<double> second_powers(const AudioBuffer& audio, int rate);

// The song as the Smart steps read it: its length, its power per second and any stretch of its
// frames. Either over a buffer in memory (borrowed, so it must outlive this), or over a reader
// with the powers measured beforehand, so that a long song need not stay decoded while its
// passages render.
class SmartSong {
public:
    // Frames [first, end) of every channel, first < end <= frames.
    using FrameReader = std::function<AudioBuffer(std::size_t first, std::size_t end)>;

    SmartSong(const AudioBuffer& audio, int rate);
    SmartSong(std::size_t frames, std::size_t channel_count, std::vector<double> second_power, FrameReader read);

    std::size_t frames() const { return frames_; }
    std::size_t channel_count() const { return channel_count_; }
    bool empty() const { return frames_ == 0; }
    // second_powers of the song; over a buffer measured on first use (not thread-safe).
    const std::vector<double>& second_power() const;
    AudioBuffer read(std::size_t first, std::size_t end) const;
    // The checkpoint store of the passage window of `frames` frames from `first_frame` at
    // `rate`, the same store for every Smart step on this song, so that a later step resumes
    // where an earlier one rendered the same settings. Created empty on first use (not
    // thread-safe: ask before the renders start); lives as long as the song and its copies.
    std::shared_ptr<PassageCheckpoints> passage_checkpoints(std::size_t first_frame, std::size_t frames,
                                                           int rate) const;

private:
    const AudioBuffer* audio_ = nullptr;
    int rate_ = 0;
    std::size_t frames_ = 0;
    std::size_t channel_count_ = 0;
    mutable std::optional<std::vector<double>> second_power_;
    FrameReader read_;
    using WindowKey = std::tuple<std::size_t, std::size_t, int>;
    std::shared_ptr<std::map<WindowKey, std::shared_ptr<PassageCheckpoints>>> checkpoints_ =
        std::make_shared<std::map<WindowKey, std::shared_ptr<PassageCheckpoints>>>();
};

// The window whose measured stretch starts at `start_sec` (rounded to a frame, ties to even,
// clamped to the song) and lasts `duration_sec` (cut at the song's end), with up to
// SMART_CONTEXT_SECONDS before it.
ContextWindow smart_context_window(const SmartSong& song, int rate, double start_sec,
                                   double duration_sec = SMART_MEASURE_SECONDS);
ContextWindow smart_context_window(const AudioBuffer& audio, int rate, double start_sec,
                                   double duration_sec = SMART_MEASURE_SECONDS);

// The frames of `x` from `offset` on.
AudioBuffer frames_from(const AudioBuffer& x, std::size_t offset);

// One render of a Smart step and the renders it waits for (indices of earlier tasks).
struct PassageTask {
    std::function<void()> run;
    std::vector<std::size_t> after;
};

// Renders a Smart step runs at most at once. Each holds its window's working buffers (about
// 55 MB for 15 s at 44.1 kHz) while the renders' band and piece work spreads over the shared
// pools, so the lanes mostly fill the processors those leave idle: the suggestion's render of
// each window comes first and the renders of the other candidates wait for it.
inline constexpr std::size_t PASSAGE_LANES = 6;
// Decoded song (as 64-bit samples) that pays for each lane after the first, in windows of
// SMART_CONTEXT_SECONDS + SMART_MEASURE_SECONDS of stereo: a lane costs about six windows, so
// `analyze` of a song long enough for a second lane stays within 3 x the decoded song while
// the measurements take a part of it.
inline constexpr std::size_t SONG_WINDOWS_PER_LANE = 4;

// The renders a Smart step runs at once on a song of `frames` frames of `channel_count`
// channels at `rate`: one for a short song, one more for each SONG_WINDOWS_PER_LANE windows'
// worth of decoded song, at most PASSAGE_LANES. The results never depend on it.
std::size_t passage_lanes(std::size_t frames, std::size_t channel_count, int rate);
std::size_t passage_lanes(const SmartSong& song, int rate);

// While it lives, passage_lanes gives `lanes` (at least 1) whatever the song, so that a test can
// compare the results of one lane and many. Made and ended while no Smart step runs.
class ScopedPassageLanes {
public:
    explicit ScopedPassageLanes(std::size_t lanes);
    ~ScopedPassageLanes();
    ScopedPassageLanes(const ScopedPassageLanes&) = delete;
    ScopedPassageLanes& operator=(const ScopedPassageLanes&) = delete;

private:
    std::size_t previous_;
};

// Runs every task once, each as soon as the tasks it waits for have finished, at most `lanes`
// at a time: the calling thread runs task 0 and then takes ready tasks like the `lanes - 1`
// threads it starts for the others; of the tasks ready at once, the lowest index starts first.
// On a pool's worker thread every task runs on that thread in index order. What a task
// computes must not depend on which lane ran it or when: the tasks only decide the order of
// independent work. When tasks throw, the others still run (a dependent as well), then the
// exception of the lowest-numbered failing task is rethrown.
void run_passage_tasks(const std::vector<PassageTask>& tasks, std::size_t lanes);

// A one-channel buffer as two identical channels; others unchanged.
AudioBuffer as_stereo(AudioBuffer x);

// The decision section with the highest `score_db` (missing: -120; the earlier wins a tie),
// or nullptr when the analysis has none.
const text::Json* loudest_section(const text::Json& analysis);

// The song is long enough for the Smart steps that change dynamics.
bool long_enough_for_smart(const AudioBuffer& audio, int rate);
bool long_enough_for_smart(const SmartSong& song, int rate);

// Integrated loudness of a rendered stretch, or absent when the meter cannot measure it or
// reads it as not finite or at most -70 LUFS.
std::optional<double> stretch_loudness(const AudioBuffer& stretch, int rate);

// A copy of `suggestion` with the observations appended after its own (an empty list when it
// has none).
struct ObservationText {
    std::string tag;
    std::string detail;
};
void append_observations(text::Json& suggestion, const std::vector<ObservationText>& entries);

}  // namespace velmar::master
