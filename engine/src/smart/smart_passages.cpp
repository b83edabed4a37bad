#include "smart/smart_passages.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <set>
#include <thread>

#include "core/engine_error.h"
#include "core/worker_pool.h"
#include "dsp/loudness_meter.h"
#include "render/render_pool.h"
#include "text/json_fields.h"

namespace velmar::master {

namespace {

// Seconds as a frame count of `rate`, ties to even, clamped to 0..limit.
std::size_t seconds_to_frames(double seconds, int rate, std::size_t limit) {
    const double frames = std::nearbyint(seconds * static_cast<double>(rate));
    if (!(frames > 0.0)) return 0;  // also NaN
    if (frames >= static_cast<double>(limit)) return limit;
    return static_cast<std::size_t>(frames);
}

constexpr double SMART_PASSAGES_MISSING_SECTION_SCORE_DB = -120.0;
constexpr double LOUDNESS_FLOOR_LUFS = -70.0;
constexpr std::size_t SECONDS_PER_TASK = 64;

}  // namespace

std::vector<double> second_powers(const AudioBuffer& audio, int rate) {
    if (audio.empty() || rate <= 0) return {};
    const std::size_t block = static_cast<std::size_t>(rate);
    const std::size_t seconds = (audio.frames() + block - 1) / block;
    std::vector<double> power(seconds, 0.0);
    // Each second is its own sum, so the seconds can be measured a run at a time on the pool.
    run_pieces(piece_pool(), seconds, SECONDS_PER_TASK, [&](std::size_t first, std::size_t last) {
        for (std::size_t s = first; s < last; ++s) {
            const std::size_t begin = s * block;
            const std::size_t end = std::min(audio.frames(), begin + block);
            double sum = 0.0;
            for (const auto& channel : audio.channels) {
                for (std::size_t n = begin; n < end; ++n) sum += channel[n] * channel[n];
            }
            power[s] = sum / static_cast<double>((end - begin) * audio.channel_count());
        }
    });
    return power;
}

SmartSong::SmartSong(const AudioBuffer& audio, int rate)
    : audio_(&audio), rate_(rate), frames_(audio.frames()), channel_count_(audio.channel_count()) {}

SmartSong::SmartSong(std::size_t frames, std::size_t channel_count, std::vector<double> second_power,
                     FrameReader read)
    : frames_(frames), channel_count_(channel_count), second_power_(std::move(second_power)), read_(std::move(read)) {}

const std::vector<double>& SmartSong::second_power() const {
    if (!second_power_) second_power_ = second_powers(*audio_, rate_);
    return *second_power_;
}

AudioBuffer SmartSong::read(std::size_t first, std::size_t end) const {
    if (audio_ == nullptr) return read_(first, end);
    AudioBuffer out;
    for (const auto& channel : audio_->channels) {
        out.channels.emplace_back(channel.begin() + static_cast<std::ptrdiff_t>(first),
                                  channel.begin() + static_cast<std::ptrdiff_t>(end));
    }
    return out;
}

std::shared_ptr<PassageCheckpoints> SmartSong::passage_checkpoints(std::size_t first_frame, std::size_t frames,
                                                                   int rate) const {
    std::shared_ptr<PassageCheckpoints>& store = (*checkpoints_)[{first_frame, frames, rate}];
    if (!store) store = std::make_shared<PassageCheckpoints>();
    return store;
}

ContextWindow smart_context_window(const SmartSong& song, int rate, double start_sec, double duration_sec) {
    const std::size_t length = song.frames();
    const std::size_t start = seconds_to_frames(start_sec, rate, length);
    const std::size_t span = seconds_to_frames(duration_sec, rate, length);
    const std::size_t end = std::min(length, start + span);
    const std::size_t context = static_cast<std::size_t>(SMART_CONTEXT_SECONDS * static_cast<double>(rate));
    const std::size_t first = start > context ? start - context : 0;

    ContextWindow window;
    window.first_frame = first;
    window.offset = start - first;
    if (end > first) {
        window.audio = song.read(first, end);
    } else {
        window.audio.channels.resize(song.channel_count());
    }
    return window;
}

ContextWindow smart_context_window(const AudioBuffer& audio, int rate, double start_sec, double duration_sec) {
    return smart_context_window(SmartSong(audio, rate), rate, start_sec, duration_sec);
}

void PassageCheckpoints::bind_input(const text::Json& /*identity*/, std::size_t /*frames*/) {
    // A store belongs to one passage window from the start; there is nothing to rebind.
}

PassageCheckpoints::PassageCheckpoints(std::shared_ptr<PassageCheckpoints> earlier) : earlier_(std::move(earlier)) {}

std::optional<RenderCheckpoint> PassageCheckpoints::get(int level, const std::string& fingerprint) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto it = entries_.find({level, fingerprint});
        if (it != entries_.end()) return it->second;
    }
    if (earlier_) return earlier_->get(level, fingerprint);
    return std::nullopt;
}

void PassageCheckpoints::put(int level, const std::string& fingerprint, const AudioBuffer& audio,
                             const ChainGains& gains) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const bool skipped = level >= 1 && level <= CHECKPOINT_LEVELS && skipped_[static_cast<std::size_t>(level)];
    if (recording_ && !skipped) entries_.try_emplace({level, fingerprint}, RenderCheckpoint{audio, gains});
}

void PassageCheckpoints::skip_level(int level) {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (level >= 1 && level <= CHECKPOINT_LEVELS) skipped_[static_cast<std::size_t>(level)] = true;
}

void PassageCheckpoints::stop_recording() {
    const std::lock_guard<std::mutex> lock(mutex_);
    recording_ = false;
}

namespace {

// 0: the lanes follow the song.
std::atomic<std::size_t> forced_passage_lanes{0};

}  // namespace

ScopedPassageLanes::ScopedPassageLanes(std::size_t lanes)
    : previous_(forced_passage_lanes.exchange(std::max<std::size_t>(lanes, 1))) {}

ScopedPassageLanes::~ScopedPassageLanes() { forced_passage_lanes.store(previous_); }

std::size_t passage_lanes(std::size_t frames, std::size_t channel_count, int rate) {
    if (const std::size_t forced = forced_passage_lanes.load(); forced > 0) return forced;
    const double window_frames = (SMART_CONTEXT_SECONDS + SMART_MEASURE_SECONDS) * static_cast<double>(std::max(rate, 1));
    const double song_windows = static_cast<double>(frames) * static_cast<double>(channel_count) / (2.0 * window_frames);
    const double extra = std::floor(song_windows / static_cast<double>(SONG_WINDOWS_PER_LANE));
    return static_cast<std::size_t>(std::clamp(1.0 + extra, 1.0, static_cast<double>(PASSAGE_LANES)));
}

std::size_t passage_lanes(const SmartSong& song, int rate) {
    return passage_lanes(song.frames(), song.channel_count(), rate);
}

void PassageCheckpoints::release() {
    std::map<std::pair<int, std::string>, RenderCheckpoint> given_up;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        recording_ = false;
        given_up.swap(entries_);
    }
}

void run_passage_tasks(const std::vector<PassageTask>& tasks, std::size_t lanes) {
    const std::size_t count = tasks.size();
    if (count == 0) return;
    std::vector<std::size_t> waiting(count, 0);
    std::vector<std::vector<std::size_t>> dependents(count);
    for (std::size_t i = 0; i < count; ++i) {
        for (const std::size_t before : tasks[i].after) {
            if (before >= i) throw value_error("a passage task waits for a later one");
            ++waiting[i];
            dependents[before].push_back(i);
        }
    }
    std::vector<std::exception_ptr> errors(count);
    const auto run_task = [&](std::size_t task) {
        try {
            tasks[task].run();
        } catch (...) {
            errors[task] = std::current_exception();
        }
    };
    const auto rethrow_first = [&] {
        for (const std::exception_ptr& error : errors) {
            if (error) std::rethrow_exception(error);
        }
    };
    // On a pool's worker every wait must point to a deeper pool: no lanes of our own then.
    if (lanes <= 1 || render_pool().runs_inline_here()) {
        for (std::size_t i = 0; i < count; ++i) run_task(i);
        rethrow_first();
        return;
    }

    // Task 0 waits for nothing: the calling thread takes it before any lane starts.
    std::set<std::size_t> ready;
    for (std::size_t i = 1; i < count; ++i) {
        if (waiting[i] == 0) ready.insert(i);
    }
    std::size_t finished = 0;
    std::mutex mutex;
    std::condition_variable changed;
    const auto finish = [&](std::size_t task) {
        const std::lock_guard<std::mutex> lock(mutex);
        ++finished;
        for (const std::size_t next : dependents[task]) {
            if (--waiting[next] == 0) ready.insert(next);
        }
        changed.notify_all();
    };
    // Each lane takes the lowest ready task until every task has finished.
    const auto lane = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] { return finished == count || !ready.empty(); });
            if (ready.empty()) return;
            const std::size_t task = *ready.begin();
            ready.erase(ready.begin());
            lock.unlock();
            run_task(task);
            finish(task);
            lock.lock();
        }
    };
    // The lanes are threads of no pool, so the renders they run hand their band work to the
    // pools as the calling thread's renders do.
    std::vector<std::thread> others;
    for (std::size_t k = 1; k < std::min(lanes, count); ++k) others.emplace_back(lane);
    run_task(0);
    finish(0);
    lane();
    for (std::thread& other : others) other.join();
    rethrow_first();
}

AudioBuffer frames_from(const AudioBuffer& x, std::size_t offset) {
    AudioBuffer out;
    const std::size_t from = std::min(offset, x.frames());
    for (const auto& channel : x.channels) {
        out.channels.emplace_back(channel.begin() + static_cast<std::ptrdiff_t>(from), channel.end());
    }
    return out;
}

AudioBuffer as_stereo(AudioBuffer x) {
    if (x.channel_count() == 1) x.channels.push_back(x.channels.front());
    return x;
}

const text::Json* loudest_section(const text::Json& analysis) {
    const auto sections = analysis.find("decision_sections");
    if (sections == analysis.end() || !sections->is_array()) return nullptr;
    const text::Json* best = nullptr;
    double best_score = 0.0;
    for (const text::Json& section : *sections) {
        if (!section.is_object()) continue;
        const double score = text::optional_number_field(section, "score_db").value_or(SMART_PASSAGES_MISSING_SECTION_SCORE_DB);
        if (best == nullptr || score > best_score) {
            best = &section;
            best_score = score;
        }
    }
    return best;
}

bool long_enough_for_smart(const SmartSong& song, int rate) {
    return !song.empty() &&
           static_cast<double>(song.frames()) >= SMART_MIN_SONG_SECONDS * static_cast<double>(std::max(rate, 1));
}

bool long_enough_for_smart(const AudioBuffer& audio, int rate) { return long_enough_for_smart(SmartSong(audio, rate), rate); }

std::optional<double> stretch_loudness(const AudioBuffer& stretch, int rate) {
    try {
        const double lufs = dsp::integrated_loudness(stretch, rate);
        if (std::isfinite(lufs) && lufs > LOUDNESS_FLOOR_LUFS) return lufs;
    } catch (const EngineError&) {
    }
    return std::nullopt;
}

void append_observations(text::Json& suggestion, const std::vector<ObservationText>& entries) {
    if (entries.empty()) return;
    text::Json list = text::Json::array();
    const auto existing = suggestion.find("observations");
    if (existing != suggestion.end() && existing->is_array()) list = *existing;
    for (const ObservationText& entry : entries) {
        list.push_back(text::Json{{"tag", entry.tag}, {"detail", entry.detail}});
    }
    suggestion["observations"] = std::move(list);
}

}  // namespace velmar::master
