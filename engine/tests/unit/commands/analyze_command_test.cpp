#include "commands/analyze_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/source_analysis.h"
#include "cli/command_line.h"
#include "core/engine_error.h"
#include "demo_song.h"
#include "io/audio_file.h"
#include "render/render_chain.h"
#include "smart/smart_passages.h"
#include "unit/io/io_test_support.h"

namespace velmar::master {
namespace analyze_command_test {

using text::Json;

std::string failure_of(const std::function<void()>& run) {
    try {
        run();
    } catch (const EngineError& e) {
        return e.kind() + ": " + e.message();
    }
    return "no failure";
}

TEST(AnalyzeSettings, TrimsFromTheRecord) {
    // Absent, null and empty text count as 0; negative trims are floored at 0; numbers and
    // decimal text are taken as given (booleans read as 0 and 1).
    struct Case {
        Json value;
        double seconds;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases = {
        {nullptr, 0.0}, {"", 0.0},       {-2.0, 0.0},   {"-0.5", 0.0},  {1.5, 1.5},
        {3, 3.0},       {" 2.5\n", 2.5}, {"1e1", 10.0}, {true, 1.0},    {"1e999", inf},
    };
    for (const Case& c : cases) {
        const AnalyzeSettings settings = analyze_settings_from_record(Json{{"trim_start", c.value}, {"trim_end", c.value}});
        EXPECT_EQ(settings.trim_start_sec, c.seconds) << c.value.dump();
        EXPECT_EQ(settings.trim_end_sec, c.seconds) << c.value.dump();
        EXPECT_FALSE(std::signbit(settings.trim_start_sec)) << c.value.dump();
    }
    EXPECT_EQ(analyze_settings_from_record(Json::object()).trim_start_sec, 0.0);
}

TEST(AnalyzeSettings, TrimTextThatHoldsNoNumberFails) {
    for (const std::string text : {" ", "abc", "0x10", "+-1", "1.5 s"}) {
        EXPECT_EQ(failure_of([&] { analyze_settings_from_record(Json{{"trim_start", text}}); }),
                  "ValueError: could not convert string to float: '" + text + "'");
    }
    EXPECT_EQ(failure_of([] { analyze_settings_from_record(Json{{"trim_end", Json::array()}}); }),
              "TypeError: 'trim_end' must be a number");
}

// Two floors: no sample above 1e-9, or samples above it whose loudness the meter's -70 LUFS
// gate reads as silence (one sample of 1e-8, a tone at -80 dBFS); a tone at -50 dBFS peak
// (about -53 LUFS) is measured.
TEST(AnalysisDocument, AudioThatNeverExceedsTheFloorIsRefused) {
    struct Case {
        std::size_t frames;
        double sample;
        double tone_dbfs;  // a 997 Hz tone in the right channel instead of one sample; 0 = none
        bool refused;
    };
    const std::string refusal = std::string("ValueError: ") + NO_AUDIBLE_SIGNAL_MESSAGE;
    for (const Case& c : {Case{0, 0.0, 0.0, true}, Case{44100, 0.0, 0.0, true}, Case{44100, 1e-9, 0.0, true},
                          Case{44100, -1e-9, 0.0, true}, Case{44100, 1e-8, 0.0, true}, Case{44100, 0.0, -80.0, true},
                          Case{44100, 0.0, -50.0, false}}) {
        AudioBuffer kept(2, c.frames);
        if (c.frames > 0) kept[1][100] = c.sample;
        if (c.tone_dbfs != 0.0) {
            for (std::size_t i = 0; i < c.frames; ++i) {
                kept[1][i] = std::pow(10.0, c.tone_dbfs / 20.0) * std::sin(2.0 * M_PI * 997.0 * static_cast<double>(i) / 44100.0);
            }
        }
        const std::string outcome = failure_of([&] { analysis_document(kept, 44100, AnalyzeSettings{}); });
        EXPECT_EQ(outcome, c.refused ? refusal : "no failure") << c.frames << " " << c.sample << " " << c.tone_dbfs;
    }
}

TEST(RunAnalyze, TrimsCutTheSongAndAreReported) {
    // At 16 kHz both trims are whole numbers of frames, as at 44.1 kHz, for under half the
    // analysis work; the trims are what is checked here, not the rate.
    const io::test::ScratchDir dir;
    const std::string path = dir.file("song.wav");
    io::save_audio(path, demo::make_demo_song({6.0, 16000, 1}), 16000, io::SampleFormat::FLOAT);

    Json document = run_analyze(Json{{"input", path}, {"trim_start", 1.5}, {"trim_end", 0.25}}, cli::option_defaults("master"));
    EXPECT_EQ(document["duration_sec"], 4.25);
    EXPECT_EQ(document["_source_trim_start"], 1.5);
    EXPECT_EQ(document["_source_trim_end"], 0.25);

    document = run_analyze(Json{{"input", path}, {"trim_start", -2.0}, {"trim_end", -0.5}}, cli::option_defaults("master"));
    EXPECT_EQ(document["duration_sec"], 6.0);
    EXPECT_EQ(text::dump_json(document["_source_trim_start"], text::NonFinitePolicy::Refuse), "0.0");
    EXPECT_EQ(text::dump_json(document["_source_trim_end"], text::NonFinitePolicy::Refuse), "0.0");

    // Trims past the end leave less than one loudness block: refused before anything is measured.
    AudioBuffer late(2, 44100);
    late[0][0] = 0.5;
    const std::string late_path = dir.file("late.wav");
    io::save_audio(late_path, late, 44100, io::SampleFormat::FLOAT);
    EXPECT_EQ(failure_of([&] { run_analyze(Json{{"input", late_path}, {"trim_start", 5.0}, {"trim_end", 5.0}}, cli::option_defaults("master")); }),
              "ValueError: The selected audio is 0.000 s long; at least 0.4 s is needed to measure its loudness. "
              "Check the trims and the source file.");
}

TEST(RunAnalyze, PassagesReadBackFromTheFileGiveTheInMemoryDocument) {
    // A PCM file lets the analysis drop the decoded song and read the Smart passages back from
    // the file; the document must be the one the song held in memory gives, trims included.
    // The read-back path does not depend on the rate: 22.05 kHz halves the work of both
    // analyses.
    const io::test::ScratchDir dir;
    const std::string path = dir.file("song.wav");
    io::save_audio(path, demo::make_demo_song({6.5, 22050, 2}), 22050, io::SampleFormat::PCM_24);
    ASSERT_NE(io::AudioRangeReader::open(path), nullptr);

    const Json record = {{"input", path}, {"trim_start", 1.3}, {"trim_end", 0.4}, {"intent", "competitive"}};
    AnalyzeSettings settings = analyze_settings_from_record(record);
    settings.master_option_defaults = cli::option_defaults("master");
    const AudioBuffer kept = io::trim_audio(io::load_audio(path).audio, 22050, 1.3, 0.4);
    const Json expected = analysis_document(kept, 22050, settings);
    ASSERT_GE(expected["decision_sections"].size(), 1u);

    const Json document = run_analyze(record, cli::option_defaults("master"));
    EXPECT_EQ(text::dump_json(document, text::NonFinitePolicy::Refuse),
              text::dump_json(expected, text::NonFinitePolicy::Refuse));
}

TEST(AnalysisDocument, OneLaneAndSixGiveTheSameDocument) {
    // The Smart steps' renders run side by side as the lanes allow; the document must not
    // change with their number. 30 s at 8 kHz holds several validation windows.
    constexpr int RATE = 8000;
    const AudioBuffer song = demo::make_demo_song({30.0, RATE, 4});
    AnalyzeSettings settings;
    settings.master_option_defaults = cli::option_defaults("master");
    std::string one;
    {
        const ScopedPassageLanes lanes(1);
        ASSERT_EQ(passage_lanes(song.frames(), 2, RATE), 1u);
        const std::uint64_t before = render_work_counts().loudness_stages;
        one = text::dump_json(analysis_document(song, RATE, settings), text::NonFinitePolicy::Refuse);
        // Candidates were rendered on several windows: there was something to run side by side.
        EXPECT_GE(render_work_counts().loudness_stages - before, 12u);
    }
    std::string six;
    {
        const ScopedPassageLanes lanes(6);
        six = text::dump_json(analysis_document(song, RATE, settings), text::NonFinitePolicy::Refuse);
    }
    EXPECT_EQ(one, six);
    // The lanes follow the song again once the override ends.
    EXPECT_EQ(passage_lanes(song.frames(), 2, RATE), 1u);
}

TEST(SongReadBack, PassagesComeFromTheKeptFramesOfTheFile) {
    // Frames of the file from `first_frame` on are the kept song: every window the Smart steps
    // cut is the one cut from the song in memory, and the powers are the song's.
    const io::test::ScratchDir dir;
    const std::string path = dir.file("song.wav");
    const AudioBuffer whole = demo::make_demo_song({30.0, 8000, 3});
    io::save_audio(path, whole, 8000, io::SampleFormat::FLOAT);
    const std::unique_ptr<io::AudioRangeReader> reader = io::AudioRangeReader::open(path);
    ASSERT_NE(reader, nullptr);
    const AudioBuffer decoded = io::load_audio(path).audio;
    const AudioBuffer kept = io::trim_audio(decoded, 8000, 2.5, 1.0);

    const SmartSong song = song_read_back(*reader, path, 20000, kept, 8000);
    EXPECT_EQ(song.frames(), kept.frames());
    EXPECT_EQ(song.second_power(), second_powers(kept, 8000));
    for (const auto& [start, duration] : std::vector<std::pair<double, double>>{{0.0, 6.0}, {4.0, 6.0}, {20.5, 6.0}, {25.0, 6.0}}) {
        const ContextWindow read_back = smart_context_window(song, 8000, start, duration);
        const ContextWindow in_memory = smart_context_window(kept, 8000, start, duration);
        EXPECT_EQ(read_back.audio.channels, in_memory.audio.channels) << start;
        EXPECT_EQ(read_back.offset, in_memory.offset) << start;
    }

    // A reader over a file shorter than the song it stands for: the missing passage is an error.
    const SmartSong longer = song_read_back(*reader, path, 200000, kept, 8000);
    EXPECT_EQ(failure_of([&] { smart_context_window(longer, 8000, 10.0); }),
              "OSError: The input file '" + path + "' changed while it was being analysed.");
}

TEST(FileSongFrames, ReadsTheKeptFramesAndRefusesAFileThatBecameShorter) {
    const io::test::ScratchDir dir;
    const std::string path = dir.file("song.wav");
    const AudioBuffer whole = demo::make_demo_song({4.0, 8000, 2});
    io::save_audio(path, whole, 8000, io::SampleFormat::FLOAT);
    const std::unique_ptr<io::AudioRangeReader> reader = io::AudioRangeReader::open(path);
    ASSERT_NE(reader, nullptr);
    const AudioBuffer decoded = io::load_audio(path).audio;
    const FileSongFrames song(*reader, path, 1000, 30000);
    EXPECT_EQ(song.frames(), 30000u);
    const AudioBuffer part = song.read(5, 4104);
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_EQ(part[c], std::vector<double>(decoded[c].begin() + 1005, decoded[c].begin() + 5104)) << c;
    }
    // The file is cut short while it is being read: a range it no longer holds is an error,
    // never a shorter run measured as if it were whole.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 8 * 8000);
    EXPECT_EQ(song.read(0, 100).frames(), 100u);
    EXPECT_EQ(failure_of([&] { song.read(20000, 30000); }),
              "OSError: The input file '" + path + "' changed while it was being analysed.");
    EXPECT_EQ(failure_of([&] { analyze(song, 8000); }),
              "OSError: The input file '" + path + "' changed while it was being analysed.");
}

TEST(SongReadBack, PowersOfASongReadInRunsAreThoseOfTheSongInMemory) {
    // A song longer than one run of whole seconds, ending in a part second.
    const io::test::ScratchDir dir;
    const std::string path = dir.file("song.wav");
    const AudioBuffer whole = demo::make_demo_song({140.3, 8000, 6});
    io::save_audio(path, whole, 8000, io::SampleFormat::FLOAT);
    const std::unique_ptr<io::AudioRangeReader> reader = io::AudioRangeReader::open(path);
    ASSERT_NE(reader, nullptr);
    const AudioBuffer decoded = io::load_audio(path).audio;
    ASSERT_GT(decoded.frames(), SONG_CHUNK_FRAMES);
    const SmartSong song =
        song_read_back(*reader, path, 0, FileSongFrames(*reader, path, 0, decoded.frames()), 8000);
    EXPECT_EQ(song.second_power(), second_powers(decoded, 8000));
}

TEST(RunAnalyze, AFileHoldingFewerFramesThanItsHeaderSaysIsMeasuredAsDecoded) {
    // A FLAC file cut short: its header announces more frames than it holds. The document is
    // the one the frames that decode give, as if the song had been decoded whole.
    const io::test::ScratchDir dir;
    const std::string path = dir.file("cut.flac");
    io::save_audio(path, demo::make_demo_song({6.0, 8000, 3}), 8000, io::SampleFormat::PCM_16, io::FileType::FLAC);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) * 7 / 10);
    const AudioBuffer decoded = io::load_audio(path).audio;
    ASSERT_GT(decoded.frames(), 30000u);
    ASSERT_LT(decoded.frames(), 48000u);
    const std::unique_ptr<io::AudioRangeReader> reader = io::AudioRangeReader::open(path);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(reader->stated_length().has_value());
    EXPECT_EQ(reader->stated_length()->frames, 48000);
    EXPECT_EQ(reader->length().frames, static_cast<std::int64_t>(decoded.frames()));

    AnalyzeSettings settings;
    settings.master_option_defaults = cli::option_defaults("master");
    const Json expected = analysis_document(decoded, 8000, settings);
    const Json document = run_analyze(Json{{"input", path}}, cli::option_defaults("master"));
    EXPECT_EQ(text::dump_json(document, text::NonFinitePolicy::Refuse),
              text::dump_json(expected, text::NonFinitePolicy::Refuse));
}

}  // namespace
}  // namespace velmar::master
