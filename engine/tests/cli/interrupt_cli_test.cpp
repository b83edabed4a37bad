// Interrupting the engine: INT, TERM and HUP remove its temporary files and partial outputs and
// end it with status 128 + signal; the decoder child never outlives it, not even after KILL,
// and what a KILL leaves behind the next run removes.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/engine_child.h"
#include "cli/engine_runner.h"

namespace velmar::test {
namespace interrupt_cli_test {

// Polls `ready` every millisecond for up to `seconds`; true once it holds.
template <class Ready>
bool wait_for(Ready&& ready, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ready()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A stand-in decoder that starts its output, records its process id and then hangs (as a
// decoder does on a long input), until something kills it.
void write_hanging_decoder(const std::string& path) {
    write_bytes(path,
                "#!/bin/sh\n"
                "for output; do :; done\n"
                "printf 'RIFF partial' > \"$output\"\n"
                "echo $$ > \"$DECODER_PID_FILE.part\"\n"
                "mv \"$DECODER_PID_FILE.part\" \"$DECODER_PID_FILE\"\n"
                "exec sleep 120\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// One second of a 440 Hz tone as MP3, which only the decoder reads.
void make_mp3_tone(const std::string& path) {
    const RunResult made = run_program("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                                  "sine=frequency=440:duration=1:sample_rate=44100", path});
    ASSERT_EQ(made.exit_status, 0) << made.err;
}

pid_t read_pid(const std::string& path) {
    std::ifstream in(path);
    pid_t pid = -1;
    in >> pid;
    return pid;
}

struct SignalCase {
    int signal_number;
    bool cleaned;  // KILL cannot be caught: its files stay
};

TEST(Interrupt, DecoderChildDiesWithTheEngineAndInterruptsRemoveItsOutput) {
    for (const SignalCase& c : {SignalCase{SIGINT, true}, SignalCase{SIGTERM, true}, SignalCase{SIGHUP, true},
                                SignalCase{SIGKILL, false}}) {
        SCOPED_TRACE(::sigabbrev_np(c.signal_number));
        const TempDir work;
        const TempDir tmp;
        const TempDir bin;
        write_hanging_decoder(bin.file("ffmpeg"));
        write_bytes(work.file("song.mp3"), "compressed audio stands here");
        const std::string pid_file = work.file("decoder.pid");

        EngineChild engine({"analyze", work.file("song.mp3")},
                           {{"TMPDIR", tmp.path}, {"PATH", bin.path + ":/usr/bin:/bin"}, {"DECODER_PID_FILE", pid_file}});
        ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(pid_file); }, 20.0)) << "the decoder never started";
        const pid_t decoder = read_pid(pid_file);
        ASSERT_GT(decoder, 0);
        ASSERT_EQ(entries_starting_with(tmp.path, "velmar_").size(), 1u);

        engine.send(c.signal_number);
        const EngineChild::Ending ending = engine.wait();
        if (c.signal_number == SIGKILL) {
            EXPECT_EQ(ending.signal, SIGKILL);
        } else {
            EXPECT_EQ(ending.exit_status, 128 + c.signal_number) << ending.err;
        }
        EXPECT_EQ(ending.out, "");
        EXPECT_TRUE(wait_until_gone(decoder, 10.0)) << "decoder " << decoder << " outlived the engine";
        if (c.cleaned) {
            EXPECT_EQ(entries_of(tmp.path), std::vector<std::string>{});
        }
        EXPECT_EQ(entries_of(work.path), (std::vector<std::string>{"decoder.pid", "song.mp3"}));
    }
}

TEST(Interrupt, PartialOutputBesideTheDestinationIsRemoved) {
    const TempDir work;
    // Long enough that encoding it takes well over the few milliseconds the test needs to react:
    // 30 minutes of 8 kHz stereo.
    const std::size_t frames = 30u * 60u * 8000u;
    write_bytes(work.file("long.wav"), wav_bytes(8000, 2, 16, 1, sine_pcm16(8000, 2, frames, 441.0)));
    write_bytes(work.file("delivered.flac"), "an earlier delivery that must survive");

    // The write is save_audio's, the one every command's output goes through.
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::sigabbrev_np(signal_number));
        const TempDir tmp;
        EngineChild engine({"encode", work.file("long.wav"), work.file("delivered.flac"), "--format", "flac"},
                           {{"TMPDIR", tmp.path}});
        const bool writing =
            wait_for([&] { return !entries_starting_with(work.path, ".velmar_").empty(); }, 60.0);
        ASSERT_TRUE(writing) << "no partial output appeared";
        engine.send(signal_number);
        const EngineChild::Ending ending = engine.wait();
        EXPECT_EQ(ending.exit_status, 128 + signal_number) << ending.err;
        EXPECT_EQ(ending.out, "");
        EXPECT_EQ(entries_of(work.path), (std::vector<std::string>{"delivered.flac", "long.wav"}));
        EXPECT_EQ(file_bytes(work.file("delivered.flac")), "an earlier delivery that must survive");
        EXPECT_EQ(entries_of(tmp.path), std::vector<std::string>{});
    }
}

TEST(Interrupt, FileLeftByAKilledWriteIsRemovedByTheNextWriteWhileARunningWritersFileStays) {
    const TempDir work;
    const std::size_t frames = 30u * 60u * 8000u;
    write_bytes(work.file("long.wav"), wav_bytes(8000, 2, 16, 1, sine_pcm16(8000, 2, frames, 441.0)));
    write_bytes(work.file("short.wav"), wav_bytes(8000, 2, 16, 1, sine_pcm16(8000, 2, 8000, 441.0)));
    const auto partial_files = [&] { return entries_starting_with(work.path, ".velmar_"); };
    const auto start_long_write = [&](const std::string& name) {
        auto engine = std::make_unique<EngineChild>(
            std::vector<std::string>{"encode", work.file("long.wav"), work.file(name), "--format", "flac"},
            std::map<std::string, std::string>{});
        return engine;
    };

    // A running writer's partial file is never another run's to remove.
    std::unique_ptr<EngineChild> running = start_long_write("running.flac");
    ASSERT_TRUE(wait_for([&] { return !partial_files().empty(); }, 60.0)) << "no partial output appeared";
    // Held still until the end, so that it is still writing whatever the machine's speed.
    running->send(SIGSTOP);
    const std::vector<std::string> running_file = partial_files();

    // KILL during a second write: its partial file stays behind, and the first one's too.
    std::unique_ptr<EngineChild> killed = start_long_write("killed.flac");
    ASSERT_TRUE(wait_for([&] { return partial_files().size() == 2; }, 60.0)) << "the second write never started";
    killed->send(SIGKILL);
    EXPECT_EQ(killed->wait().signal, SIGKILL);
    ASSERT_EQ(partial_files().size(), 2u);

    const RunResult next = run_engine({"encode", work.file("short.wav"), work.file("next.flac"), "--format", "flac"});
    EXPECT_EQ(next.exit_status, 0) << next.err;
    EXPECT_EQ(partial_files(), running_file);

    running->send(SIGTERM);
    running->send(SIGCONT);
    EXPECT_EQ(running->wait().exit_status, 128 + SIGTERM);
    EXPECT_EQ(entries_of(work.path), (std::vector<std::string>{"long.wav", "next.flac", "short.wav"}));
}

TEST(Interrupt, DecodedInputLeftByAKilledRunIsRemovedByTheNextDecodeWhileARunningOnesStays) {
    const TempDir work;
    const TempDir tmp;
    const TempDir bin;
    write_hanging_decoder(bin.file("ffmpeg"));
    write_bytes(work.file("song.mp3"), "compressed audio stands here");
    const auto decoded_files = [&] { return entries_starting_with(tmp.path, "velmar_"); };
    const auto start_hanging_decode = [&](const std::string& pid_file) {
        auto engine = std::make_unique<EngineChild>(
            std::vector<std::string>{"analyze", work.file("song.mp3")},
            std::map<std::string, std::string>{
                {"TMPDIR", tmp.path}, {"PATH", bin.path + ":/usr/bin:/bin"}, {"DECODER_PID_FILE", pid_file}});
        return engine;
    };
    // Files of other forms are never the engine's to sweep: an older engine's decoded input and
    // a render the application keeps in its folder.
    const std::vector<std::string> foreign = {"velmar_Ab3dE9.wav", "velmar_3_0E1D4C2A-6B7F-4E8D-9A1B-2C3D4E5F6A7B.wav"};
    for (const std::string& name : foreign) write_bytes(tmp.file(name), "not a decode of this engine");

    // A running decode's file is never another run's to remove.
    std::unique_ptr<EngineChild> running = start_hanging_decode(work.file("running.pid"));
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(work.file("running.pid")); }, 20.0));
    const std::vector<std::string> with_running = decoded_files();
    ASSERT_EQ(with_running.size(), foreign.size() + 1);

    // KILL during a second decode: its decoded input stays behind.
    std::unique_ptr<EngineChild> killed = start_hanging_decode(work.file("killed.pid"));
    ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(work.file("killed.pid")); }, 20.0));
    const pid_t killed_decoder = read_pid(work.file("killed.pid"));
    killed->send(SIGKILL);
    EXPECT_EQ(killed->wait().signal, SIGKILL);
    EXPECT_TRUE(wait_until_gone(killed_decoder, 10.0));
    ASSERT_EQ(decoded_files().size(), foreign.size() + 2);

    // The next decode (the real decoder this time) removes it, and its own file once done.
    make_mp3_tone(work.file("tone.mp3"));
    EngineChild next({"encode", work.file("tone.mp3"), work.file("tone.flac"), "--format", "flac"},
                     {{"TMPDIR", tmp.path}});
    const EngineChild::Ending ending = next.wait();
    EXPECT_EQ(ending.exit_status, 0) << ending.err;
    EXPECT_EQ(decoded_files(), with_running);

    running->send(SIGTERM);
    EXPECT_EQ(running->wait().exit_status, 128 + SIGTERM);
    std::vector<std::string> left = foreign;
    std::sort(left.begin(), left.end());
    EXPECT_EQ(entries_of(tmp.path), left);
}

}  // namespace
}  // namespace velmar::test
