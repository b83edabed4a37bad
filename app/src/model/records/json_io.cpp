#include "model/records/json_io.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "text/json_text.h"

namespace velmar::model {
namespace {

std::string joinPath(std::string_view parent, const std::string& child) {
    std::string path(parent);
    if (!child.empty()) {
        if (child.front() != '[') path += '.';
        path += child;
    }
    return path;
}

// The engine's text of one scalar (number, bool, string), with the stored-record rules on top.
class Writer {
public:
    explicit Writer(const WriteOptions& options) : options_(options) {}

    void write(const Json& value) {
        switch (value.type()) {
            case Json::value_t::object: writeObject(value); return;
            case Json::value_t::array: writeArray(value); return;
            case Json::value_t::null: out_ += "null"; return;
            case Json::value_t::boolean:
            case Json::value_t::number_integer:
            case Json::value_t::number_unsigned:
                out_ += text::dump_json(value, text::NonFinitePolicy::Refuse);
                return;
            case Json::value_t::number_float: writeFloat(value.get<double>()); return;
            case Json::value_t::string: writeString(value.get_ref<const std::string&>()); return;
            case Json::value_t::binary:
            case Json::value_t::discarded: break;
        }
        throw EncodeError("binary data cannot be written as JSON");
    }

    std::string take() { return std::move(out_); }

private:
    void writeObject(const Json& value) {
        out_ += '{';
        if (options_.sortedKeys) {
            std::vector<std::pair<const std::string*, const Json*>> items;
            items.reserve(value.size());
            for (const auto& [key, item] : value.items()) items.emplace_back(&key, &item);
            // std::string compares as unsigned bytes: byte-wise order.
            std::sort(items.begin(), items.end(),
                      [](const auto& a, const auto& b) { return *a.first < *b.first; });
            bool first = true;
            for (const auto& [key, item] : items) {
                member(first, *key, *item);
            }
        } else {
            bool first = true;
            for (const auto& [key, item] : value.items()) member(first, key, item);
        }
        out_ += '}';
    }

    void member(bool& first, const std::string& key, const Json& item) {
        if (!first) out_ += ',';
        first = false;
        writeString(key);
        out_ += ':';
        write(item);
    }

    void writeArray(const Json& value) {
        out_ += '[';
        bool first = true;
        for (const Json& item : value) {
            if (!first) out_ += ',';
            first = false;
            write(item);
        }
        out_ += ']';
    }

    void writeFloat(double v) {
        if (!std::isfinite(v)) {
            throw EncodeError("a number that is not finite cannot be written as JSON");
        }
        if (options_.sortedKeys && v == 0.0) v = 0.0;  // -0 as 0
        out_ += text::float_repr(v);
    }

    void writeString(const std::string& s) {
        const std::size_t start = out_.size();
        if (!text::append_utf8_json_string(out_, s)) {
            throw EncodeError("a text that is not valid UTF-8 cannot be written as JSON");
        }
        if (!options_.escapeSlash) return;
        // A slash stands only for itself in the written text (no escape holds one).
        std::size_t slash = out_.find('/', start);
        if (slash == std::string::npos) return;
        const std::string written = out_.substr(start);
        out_.resize(start);
        std::size_t from = 0;
        for (slash -= start; slash != std::string::npos; slash = written.find('/', from)) {
            out_.append(written, from, slash - from);
            out_ += "\\/";
            from = slash + 1;
        }
        out_.append(written, from, std::string::npos);
    }

    const WriteOptions& options_;
    std::string out_;
};

}  // namespace

DecodeError::DecodeError(std::string path, std::string reason)
    : std::runtime_error(path.empty() ? reason : path + ": " + reason),
      path_(std::move(path)),
      reason_(std::move(reason)) {}

DecodeError DecodeError::within(std::string_view key) const {
    return DecodeError(joinPath(key, path_), reason_);
}

DecodeError DecodeError::atIndex(std::size_t index) const {
    std::string step = "[";
    step += std::to_string(index);
    step += ']';
    return DecodeError(joinPath(step, path_), reason_);
}

Json parseJson(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& error) {
        throw DecodeError("", std::string("invalid JSON: ") + error.what());
    }
}

std::string writeJson(const Json& value, const WriteOptions& options) {
    Writer writer(options);
    writer.write(value);
    return writer.take();
}

std::string jsonKindName(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::object: return "an object";
        case Json::value_t::array: return "an array";
        case Json::value_t::string: return "a string";
        case Json::value_t::boolean: return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned: return "an integer";
        case Json::value_t::number_float: return "a number";
        default: return "binary data";
    }
}

}  // namespace velmar::model
