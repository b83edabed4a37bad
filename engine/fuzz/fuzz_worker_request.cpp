// Worker request lines on arbitrary text: the input's lines go through the worker's own loop
// (`serve`, with the command layer's master options, failure wording and budgets) in one worker,
// so a later line may resume from what an earlier one left in the caches. A line that reads as a
// JSON object first has every file name it carries pointed into this process's scratch folder:
// `input` and the stems' `path` at one of a few small fixture files, `output` and the processed
// stems folder at scratch names, so no input reads or writes a file of the machine. Any other
// line reaches the loop unchanged. Each request must get exactly one reply line, a JSON object.
#include <sys/stat.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "cli/serve_setup.h"
#include "fuzz_support.h"
#include "io/audio_file.h"
#include "text/json_text.h"
#include "worker/serve_loop.h"

namespace {

using namespace velmar;
using text::Json;

// Requests taken from one input: the loop's time per request is a render.
constexpr std::size_t MAX_LINES = 4;

struct Fixtures {
    std::vector<std::string> songs;  // inputs; the last one names no file
    std::vector<std::string> stems;
    std::string stems_folder;
};

AudioBuffer tone(std::size_t channels, std::size_t frames, double step) {
    AudioBuffer audio(channels, frames);
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < frames; ++i)
            audio[c][i] = 0.25 * std::sin(step * static_cast<double>((c + 1) * i)) +
                          0.05 * std::sin(0.31 * static_cast<double>(i));
    return audio;
}

const Fixtures& fixtures() {
    static const Fixtures made = [] {
        Fixtures f;
        const std::string folder = fuzz::scratch_folder();
        f.songs.push_back(folder + "/song_stereo.wav");
        io::save_audio(f.songs.back(), tone(2, 22050, 0.03), 44100, io::SampleFormat::PCM_16);
        f.songs.push_back(folder + "/song_mono.wav");
        io::save_audio(f.songs.back(), tone(1, 8000, 0.07), 32000, io::SampleFormat::PCM_24);
        f.songs.push_back(folder + "/no_such_song.wav");
        f.stems.push_back(folder + "/stem_a.wav");
        io::save_audio(f.stems.back(), tone(2, 11025, 0.05), 44100, io::SampleFormat::PCM_16);
        f.stems.push_back(folder + "/stem_b.wav");
        io::save_audio(f.stems.back(), tone(1, 9000, 0.02), 44100, io::SampleFormat::PCM_16);
        f.stems_folder = folder + "/stems";
        ::mkdir(f.stems_folder.c_str(), 0700);
        return f;
    }();
    return made;
}

// The output's extension when it is a short run of letters and digits, so the format choice by
// name is exercised; otherwise ".wav".
std::string output_name(const std::string& given) {
    const std::size_t dot = given.find_last_of("./");
    std::string extension = ".wav";
    if (dot != std::string::npos && given[dot] == '.' && given.size() - dot <= 6 && given.size() - dot >= 2) {
        bool plain = true;
        for (std::size_t i = dot + 1; i < given.size(); ++i) {
            const char c = given[i];
            plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        }
        if (plain) extension = given.substr(dot);
    }
    return fuzz::scratch_folder() + "/out" + extension;
}

// Points the stems' paths at the fixture stems; text that is no stem list stays as it is.
void redirect_stems(Json& value) {
    if (!value.is_string() || value.get_ref<const std::string&>().empty()) return;
    Json specs;
    try {
        specs = text::parse_json(value.get_ref<const std::string&>());
    } catch (const EngineError&) {
        return;
    }
    if (!specs.is_array()) return;
    const Fixtures& f = fixtures();
    for (Json& spec : specs) {
        if (!spec.is_object()) continue;
        const auto path = spec.find("path");
        if (path != spec.end() && path->is_string()) *path = f.stems[path->get_ref<const std::string&>().size() % f.stems.size()];
    }
    value = text::dump_json(specs, text::NonFinitePolicy::Write);
}

std::string redirected(std::string_view line) {
    Json request;
    try {
        request = text::parse_json(line);
    } catch (const EngineError&) {
        return std::string(line);
    }
    if (!request.is_object()) return std::string(line);
    const Fixtures& f = fixtures();
    for (auto it = request.begin(); it != request.end(); ++it) {
        Json& value = it.value();
        if (!value.is_string() || value.get_ref<const std::string&>().empty()) {
            continue;
        } else if (it.key() == "input") {
            value = f.songs[value.get_ref<const std::string&>().size() % f.songs.size()];
        } else if (it.key() == "output") {
            value = output_name(value.get_ref<const std::string&>());
        } else if (it.key() == "processed_stems_dir") {
            value = f.stems_folder;
        } else if (it.key() == "stems_json") {
            redirect_stems(value);
        }
    }
    return text::dump_json(request, text::NonFinitePolicy::Write);
}

bool blank(std::string_view line) { return line.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const master::WorkerSetup setup = cli::serve_setup();
    fixtures();
    const std::string_view input = fuzz::as_text(data, size);
    std::string requests;
    std::size_t expected_replies = 1;  // the ready line
    std::size_t start = 0;
    for (std::size_t taken = 0; start < input.size() && taken < MAX_LINES; ++taken) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos) end = input.size();
        const std::string_view line = input.substr(start, end - start);
        start = end + 1;
        if (blank(line)) continue;
        const std::string sent = redirected(line);
        if (sent.find('\n') != std::string::npos) continue;  // the writer never makes one; stay one line
        requests += sent;
        requests += '\n';
        // A shutdown request ends the loop without a reply.
        try {
            const Json request = text::parse_json(sent);
            const auto cmd = request.is_object() ? request.find("cmd") : request.end();
            if (cmd != request.end() && cmd->is_string() && cmd->get_ref<const std::string&>() == "shutdown") break;
        } catch (const EngineError&) {
        }
        ++expected_replies;
    }

    std::istringstream in(requests);
    std::ostringstream out;
    master::serve(in, out, setup);

    const std::string replies = out.str();
    std::size_t count = 0;
    std::size_t from = 0;
    while (from < replies.size()) {
        const std::size_t end = replies.find('\n', from);
        fuzz::require(end != std::string::npos, "every reply ends its line");
        Json reply;
        try {
            reply = text::parse_json(std::string_view(replies).substr(from, end - from));
        } catch (const EngineError&) {
            fuzz::require(false, "a reply is JSON");
        }
        fuzz::require(reply.is_object(), "a reply is a JSON object");
        if (count > 0) fuzz::require(reply.contains("error") || reply.contains("after"), "a reply is a report or an error");
        ++count;
        from = end + 1;
    }
    fuzz::require(count == expected_replies, "one reply per request");
    return 0;
}
