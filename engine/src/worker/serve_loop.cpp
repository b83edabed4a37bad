#include "worker/serve_loop.h"

#include <malloc.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "commands/master_command.h"
#include "core/engine_error.h"
#include "io/audio_file.h"
#include "render/render_cache.h"
#include "text/json_fields.h"
#include "worker/decoded_input_slot.h"
#include "worker/finished_render.h"

namespace velmar::master {
namespace {

constexpr std::string_view BLANKS = " \t\n\r\f\v";

std::string_view stripped(std::string_view line) {
    const std::size_t first = line.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(BLANKS) - first + 1);
}

// The last `count` characters of UTF-8 `text` (a character never cut in two).
std::string last_characters(const std::string& text, std::size_t count) {
    std::size_t start = text.size();
    for (std::size_t taken = 0; start > 0 && taken < count; ++taken) {
        --start;
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    }
    return text.substr(start);
}

void write_reply(std::ostream& out, const text::Json& reply, const WorkerSetup& setup) {
    std::string line;
    try {
        line = text::dump_json(reply, text::NonFinitePolicy::Write);
    } catch (...) {
        const auto id = reply.is_object() ? reply.find("id") : reply.end();
        text::Json failed = text::Json::object();
        failed["id"] = id == reply.end() ? text::Json(nullptr) : *id;
        failed["error"] = "encode failed: " + setup.describe_failure(std::current_exception()).message;
        try {
            line = text::dump_json(failed, text::NonFinitePolicy::Write);
        } catch (...) {
            failed["id"] = nullptr;
            line = text::dump_json(failed, text::NonFinitePolicy::Write);
        }
    }
    line += '\n';
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.flush();
}

text::Json error_only(std::string message) {
    text::Json reply = text::Json::object();
    reply["error"] = std::move(message);
    return reply;
}

// Reads one line of at most `limit` bytes into `line` (without its newline). A longer line is
// read to its end without being kept: false with `too_long` set. False at the end of input.
bool serve_loop_read_line(std::istream& in, std::string& line, std::size_t limit, bool& too_long) {
    line.clear();
    too_long = false;
    std::streambuf* buffer = in.rdbuf();
    bool any = false;
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            return any && !too_long;
        }
        any = true;
        if (c == '\n') return !too_long;
        if (too_long) continue;
        if (line.size() >= limit) {
            too_long = true;
            // Give the memory of the kept part back at once.
            std::string().swap(line);
            continue;
        }
        line.push_back(static_cast<char>(c));
    }
}

class Worker {
public:
    explicit Worker(const WorkerSetup& setup)
        : setup_(setup),
          cache_(static_cast<std::int64_t>(setup.render_cache_budget)),
          decoded_(setup.decoded_input_budget) {}

    // The reply to one request object, read with its large integers exact: the id comes back
    // as it came, the other values are used as doubles. The request's values move into the
    // options, so a long request is not held twice.
    text::Json answer(text::Json request) {
        const auto id_it = request.find("id");
        const text::Json id = id_it == request.end() ? text::Json(nullptr) : std::move(*id_it);
        if (!text::holds_only_utf8(id)) {
            // The reply could not carry it back as it came; it is no request's name.
            text::Json reply = text::Json::object();
            reply["id"] = nullptr;
            reply["error"] = "bad request: 'id' is not valid UTF-8";
            return reply;
        }
        try {
            text::Json report = render(std::move(request));
            report["id"] = id;
            return report;
        } catch (...) {
            const WorkerFailure failure = setup_.describe_failure(std::current_exception());
            std::fwrite(failure.diagnostic.data(), 1, failure.diagnostic.size(), stderr);
            std::fflush(stderr);
            text::Json reply = text::Json::object();
            reply["id"] = id;
            reply["error"] = failure.message;
            reply["trace"] = last_characters(failure.diagnostic, TRACE_CHARS);
            return reply;
        }
    }

private:
    text::Json render(text::Json request) {
        text::Json options = text::Json::object();
        for (const RequestOption& option : setup_.options) options[option.name] = option.default_value;
        for (auto it = request.begin(); it != request.end(); ++it) {
            if (it.key() == "id" || it.key() == "cmd") continue;
            text::exact_integers_as_floats(it.value());
            for (const RequestOption& option : setup_.options) {
                if (option.name != it.key()) continue;
                const std::string error = request_value_error(option, it.value());
                if (!error.empty()) throw EngineError("TypeError", error);
            }
            options[it.key()] = std::move(it.value());
        }
        request = text::Json();
        const auto non_empty_text = [&options](const char* key) {
            const auto it = options.find(key);
            return it != options.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
        };
        if (!non_empty_text("input") || !non_empty_text("output")) throw value_error("request missing input/output");

        // A repeat of the last finished render is answered with its report and file.
        const std::string output = options.at("output").get<std::string>();
        const std::optional<std::string> finished_key = FinishedRender::key_of(options);
        if (finished_key) {
            if (std::optional<text::Json> report = finished_.answer(*finished_key, output)) return std::move(*report);
        }
        text::Json report = rendered(options);
        if (finished_key) {
            finished_.remember(*finished_key, report, output);
        } else {
            finished_.forget();
        }
        return report;
    }

    text::Json rendered(const text::Json& options) {
        const auto stems = options.find("stems_json");
        if (stems != options.end() && stems->is_string() && !stems->get_ref<const std::string&>().empty()) {
            decoded_.clear();
            return master_core(options, &cache_);
        }
        io::check_song_fits_master(options.at("input").get<std::string>());
        AudioBuffer scratch;
        DecodedInput input;
        input.audio = &decoded_.load(options.at("input").get<std::string>(), input.rate, scratch);
        return master_core(options, &cache_, &input);
    }

    const WorkerSetup& setup_;
    RenderCache cache_;
    DecodedInputSlot decoded_;
    FinishedRender finished_;
};

// Capacity of the line buffer kept between requests; a longer line's buffer is given back.
constexpr std::size_t SERVE_LOOP_KEPT_LINE_BYTES = std::size_t{1} << 20;

// The reply to one request line: nothing for a blank line, absent for a shutdown request.
// A line far longer than usual gives its buffer back once it is parsed.
std::optional<text::Json> serve_request_line(std::string& line, const WorkerSetup& setup, Worker& worker,
                                             bool& shutdown) {
    shutdown = false;
    const std::string_view body = stripped(line);
    if (body.empty()) return std::nullopt;
    text::Json request;
    std::optional<text::Json> refused;
    try {
        request = text::parse_json(body, text::LargeIntegers::Exact);
    } catch (...) {
        refused = error_only("bad request json: " + setup.describe_failure(std::current_exception()).message);
    }
    if (line.capacity() > SERVE_LOOP_KEPT_LINE_BYTES) std::string().swap(line);
    if (refused) return refused;
    if (!request.is_object()) return error_only("bad request: a request is a JSON object");
    const auto cmd = request.find("cmd");
    if (cmd != request.end() && cmd->is_string() && cmd->get_ref<const std::string&>() == "shutdown") {
        shutdown = true;
        return std::nullopt;
    }
    return worker.answer(std::move(request));
}

}  // namespace

std::string request_value_error(const RequestOption& option, const text::Json& value) {
    if (value.is_null() && option.default_value.is_null()) return {};
    if (text::has_field_kind(value, option.kind)) return {};
    return "request value '" + option.name + "' must be " + std::string(text::field_kind_words(option.kind));
}

void serve(std::istream& in, std::ostream& out, const WorkerSetup& setup) {
    Worker worker(setup);
    text::Json ready = text::Json::object();
    ready["ready"] = true;
    write_reply(out, ready, setup);

    std::string line;
    for (;;) {
        bool too_long = false;
        const bool read = serve_loop_read_line(in, line, setup.max_line_bytes, too_long);
        if (too_long) {
            // The allocator keeps freed blocks for reuse; hand them back to the system.
            ::malloc_trim(0);
            write_reply(out,
                        error_only("bad request: a request line is longer than " +
                                   std::to_string(setup.max_line_bytes) + " bytes"),
                        setup);
            if (!in.eof()) continue;
        }
        if (!read) break;
        const bool long_line = line.capacity() > SERVE_LOOP_KEPT_LINE_BYTES;
        bool shutdown = false;
        const std::optional<text::Json> reply = serve_request_line(line, setup, worker, shutdown);
        // The allocator keeps the blocks a long request was parsed into for reuse: hand them
        // back to the system before the reply, so a client that reads it sees the memory the
        // worker keeps.
        if (long_line) ::malloc_trim(0);
        if (shutdown) return;
        if (reply) write_reply(out, *reply, setup);
    }
}

}  // namespace velmar::master
