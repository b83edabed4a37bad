#pragma once
// The worker's last finished render: the request it answered, the report and the file it
// wrote. A request equal to it in every value but `id` and the output's name (its extension,
// which picks the container, included), on the unchanged input, is answered with that report;
// its file is the one written then (a second link to it beside it, a copy elsewhere), so the
// answer costs no render. A request that reads stems, writes more than its output or only
// verifies is always rendered.
#include <optional>
#include <string>

#include "text/json_text.h"

namespace velmar::master {

class FinishedRender {
public:
    // What identifies a request's render: every option but `output` (of which only the
    // extension, which picks the container), with the input file's size and modification time;
    // absent for a request that is never answered this way.
    static std::optional<std::string> key_of(const text::Json& options);

    // The report for `output` when `key` is the kept render's and its file is still as it
    // was written: the file is copied to `output` (nothing is written when it is that file).
    // Absent otherwise; a kept file that changed or went away forgets the render.
    std::optional<text::Json> answer(const std::string& key, const std::string& output);

    // Keeps the render of `key` that wrote `output` and returned `report`.
    void remember(std::string key, text::Json report, const std::string& output);

    void forget();

    // Requests answered from the kept render so far.
    std::size_t answers() const { return answers_; }

private:
    std::optional<std::string> key_;
    text::Json report_;
    std::string output_;
    text::Json output_stamp_;
    std::size_t answers_ = 0;
};

// The identity of the file at `path` as a render left it (device, inode, size, modification
// and change times in nanoseconds); null when it cannot be read.
text::Json written_file_stamp(const std::string& path);

}  // namespace velmar::master
