#include "cli/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include <CLI/CLI.hpp>

#include "cli/usage_text.h"
#include "text/float_text.h"

namespace velmar::cli {
namespace {

using text::Json;

// Result texts of the flag options: every occurrence records which form was given. Explicit
// values (--flag=value) are refused by CLI11's flag-override check.
constexpr std::string_view ON_MARKER = "+";
constexpr std::string_view OFF_MARKER = "-";

// Raised while building the record; carries the reason of the argument error.
struct ArgumentFailure {
    std::string reason;
};

constexpr std::string_view BLANKS = " \t\n\v\f\r";

std::string_view trim_blanks(std::string_view text) {
    const auto first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(BLANKS);
    return text.substr(first, last - first + 1);
}

std::string single_quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// A value as argparse-style messages show it: texts quoted, numbers bare.
std::string shown(const Json& value) { return value.is_string() ? single_quoted(value.get<std::string>()) : value.dump(); }

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += separator;
        text += items[i];
    }
    return text;
}

Json convert_value(const ArgumentSpec& spec, const std::string& text) {
    Json value;
    switch (spec.kind) {
        case ArgumentKind::Float: {
            const std::optional<double> number = text::parse_float_text(text);
            if (!number) throw ArgumentFailure{"argument " + spec.name + ": invalid float value: " + single_quoted(text)};
            if (!std::isfinite(*number)) {
                throw ArgumentFailure{"argument " + spec.name + ": non-finite value not allowed: " + single_quoted(text)};
            }
            value = *number;
            break;
        }
        case ArgumentKind::Int: {
            const std::optional<std::int64_t> number = parse_int_value(text);
            if (!number) throw ArgumentFailure{"argument " + spec.name + ": invalid int value: " + single_quoted(text)};
            value = *number;
            break;
        }
        default:
            value = text;
            break;
    }
    if (!spec.choices.empty() && std::find(spec.choices.begin(), spec.choices.end(), value) == spec.choices.end()) {
        std::vector<std::string> choices;
        for (const Json& choice : spec.choices) choices.push_back(shown(choice));
        throw ArgumentFailure{"argument " + spec.name + ": invalid choice: " + shown(value) + " (choose from " +
                              joined(choices, ", ") + ")"};
    }
    return value;
}

// "--name=" with nothing after the sign means an empty value; CLI11 would take the next argument
// instead, so such a token is split into the option and an empty argument ("--" ends options).
std::vector<std::string> split_empty_assignments(const std::vector<std::string>& args) {
    std::vector<std::string> tokens;
    tokens.reserve(args.size());
    bool options_ended = false;
    for (const std::string& arg : args) {
        if (arg == "--") options_ended = true;
        if (!options_ended && arg.size() > 3 && arg.rfind("--", 0) == 0 && arg.find('=') == arg.size() - 1) {
            tokens.push_back(arg.substr(0, arg.size() - 1));
            tokens.emplace_back();
            continue;
        }
        tokens.push_back(arg);
    }
    return tokens;
}

// Whether a token stands for an option rather than a value: it begins with "-" and is neither
// "-" alone, nor a negative number ("-5", "-.5", "-1e5", "-3,0,2"), nor a text with a blank in it.
// CLI11 would hand such a token to the option before it as its value, so that
// "--eq-json --no-dc-remove" silently lost the switch; here it is an argument error instead.
bool looks_like_option(std::string_view token) {
    if (token.size() < 2 || token.front() != '-') return false;
    const std::string_view rest = token.substr(token[1] == '.' ? 2 : 1);
    if (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') return false;
    return token.find(' ') == std::string_view::npos;
}

struct MissingValue {
    const CommandSpec* command = nullptr;
    std::string reason;
};

// The argument error of an option that takes a value but is followed by an option instead
// ("--trim-start --intensity 0.3"). Scans the tokens after the sub-command the way they are
// consumed, up to "--" or a help request.
std::optional<MissingValue> option_without_value(const std::vector<std::string>& tokens) {
    std::size_t i = 0;
    for (; i < tokens.size() && looks_like_option(tokens[i]); ++i) {
        if (tokens[i] == "--" || tokens[i] == "-h" || tokens[i] == "--help") return std::nullopt;
    }
    if (i >= tokens.size()) return std::nullopt;
    const CommandSpec* command = find_command(tokens[i]);
    if (command == nullptr) return std::nullopt;
    for (++i; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (token == "--" || token == "-h" || token == "--help") break;
        const ArgumentSpec* argument = command->find_argument(token);
        if (argument == nullptr || argument->name != token || argument->kind == ArgumentKind::Positional ||
            argument->kind == ArgumentKind::Flag || argument->kind == ArgumentKind::OnOff) {
            continue;
        }
        if (i + 1 < tokens.size() && looks_like_option(tokens[i + 1])) {
            return MissingValue{command, "argument " + argument->name + ": expected one argument"};
        }
        ++i;  // the value
    }
    return std::nullopt;
}

struct RegisteredCommand {
    const CommandSpec* spec = nullptr;
    CLI::App* app = nullptr;
    std::vector<CLI::Option*> options;  // parallel to spec->arguments
};

void register_command(CLI::App& parent, const CommandSpec& spec, RegisteredCommand& registered) {
    registered.spec = &spec;
    registered.app = parent.add_subcommand(spec.name, spec.help);
    CLI::App& app = *registered.app;
    const std::string on_default = "{" + std::string(ON_MARKER) + "}";
    const std::string off_default = "{" + std::string(OFF_MARKER) + "}";
    for (const ArgumentSpec& argument : spec.arguments) {
        CLI::Option* option = nullptr;
        switch (argument.kind) {
            case ArgumentKind::Positional:
                option = app.add_option(argument.name)->required();
                break;
            case ArgumentKind::Flag:
                option = app.add_flag(argument.name + on_default)->disable_flag_override();
                break;
            case ArgumentKind::OnOff:
                option = app.add_flag(argument.name + on_default + "," + argument.negative_name() + off_default)
                             ->disable_flag_override();
                break;
            default:
                // Values are kept as the texts given and converted afterwards, so every rule of the
                // conversion (blanks, no hexadecimal, no NaN) is ours rather than the library's.
                option = app.add_option(argument.name)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
                if (argument.required) option->required();
                break;
        }
        registered.options.push_back(option);
    }
}

Json build_record(const RegisteredCommand& command) {
    const CommandSpec& spec = *command.spec;
    Json record = Json::object();
    record["cmd"] = spec.name;
    for (std::size_t i = 0; i < spec.arguments.size(); ++i) {
        const ArgumentSpec& argument = spec.arguments[i];
        const std::vector<std::string>& given = command.options[i]->results();
        switch (argument.kind) {
            case ArgumentKind::Positional:
                record[argument.dest] = given.empty() ? std::string() : given.front();
                break;
            case ArgumentKind::Flag:
                record[argument.dest] = !given.empty();
                break;
            case ArgumentKind::OnOff:
                record[argument.dest] = given.empty() ? argument.default_value : Json(given.back() == ON_MARKER);
                break;
            default: {
                Json value = argument.default_value;
                for (const std::string& text : given) value = convert_value(argument, text);
                record[argument.dest] = std::move(value);
                break;
            }
        }
    }
    normalise_intensity(record);
    record["smart_verify"] = spec.name == "smart-verify";
    return record;
}

// CLI11 treats "++" as the end of a sub-command and drops it silently; nothing here declares that
// meaning, so a "++" that did not end up as some option's value is an unrecognised argument.
bool has_stray_terminator(const std::vector<std::string>& tokens, const RegisteredCommand& command) {
    std::ptrdiff_t stray = 0;
    for (const std::string& token : tokens) {
        if (token == "--") break;
        if (token == "++") ++stray;
    }
    for (const CLI::Option* option : command.options) {
        stray -= std::count(option->results().begin(), option->results().end(), "++");
    }
    return stray > 0;
}

std::string missing_arguments(const RegisteredCommand& command) {
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < command.spec->arguments.size(); ++i) {
        const ArgumentSpec& argument = command.spec->arguments[i];
        if (argument.required && command.options[i]->count() == 0) missing.push_back(argument.name);
    }
    return joined(missing, ", ");
}

std::string describe_parse_error(const CLI::ParseError& error, CLI::App& app, const RegisteredCommand* command) {
    const std::string what = error.what();
    if (command == nullptr) {
        for (const std::string& arg : app.remaining()) {
            if (!arg.empty() && arg.front() != '-') {
                std::vector<std::string> names;
                for (const CommandSpec& spec : command_table()) names.push_back(single_quoted(spec.name));
                return "argument cmd: invalid choice: " + single_quoted(arg) + " (choose from " + joined(names, ", ") + ")";
            }
        }
        return "the following arguments are required: cmd";
    }
    if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr) {
        const std::string missing = missing_arguments(*command);
        if (!missing.empty()) return "the following arguments are required: " + missing;
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        std::vector<std::string> extras = app.remaining(true);
        for (std::string& extra : extras) {
            if (extra.empty()) extra = "''";
        }
        return "unrecognized arguments: " + joined(extras, " ");
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        const auto override_at = what.find(" was given a disallowed flag override");
        if (override_at != std::string::npos) {
            return "argument --" + what.substr(0, override_at) + ": ignored explicit argument";
        }
        const auto colon = what.find(':');
        if (what.rfind("--", 0) == 0 && colon != std::string::npos) {
            return "argument " + what.substr(0, colon) + ": expected one argument";
        }
    }
    return what;
}

ParseOutcome argument_error(const CommandSpec* command, std::string_view program, const std::string& reason) {
    ParseOutcome outcome;
    outcome.status = ParseOutcome::Status::Error;
    std::string prefix(program);
    if (command != nullptr) prefix += " " + command->name;
    outcome.text = usage_text(command, program) + prefix + ": error: " + reason + "\n";
    return outcome;
}

}  // namespace

std::optional<std::int64_t> parse_int_value(std::string_view text) {
    std::string_view body = trim_blanks(text);
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body.empty() || body.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    // Read the magnitude as unsigned so that the most negative value is accepted too.
    std::uint64_t magnitude = 0;
    const auto [ptr, error] = std::from_chars(body.data(), body.data() + body.size(), magnitude);
    if (error != std::errc() || ptr != body.data() + body.size()) return std::nullopt;
    constexpr std::uint64_t max_positive = static_cast<std::uint64_t>(INT64_MAX);
    if (!negative && magnitude > max_positive) return std::nullopt;
    if (negative && magnitude > max_positive + 1) return std::nullopt;
    if (negative) return magnitude == max_positive + 1 ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
    return static_cast<std::int64_t>(magnitude);
}

std::string program_name(const char* argv0) {
    std::string_view path = argv0 == nullptr ? std::string_view() : std::string_view(argv0);
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash != std::string_view::npos && path.size() > 1) path.remove_prefix(slash + 1);
    return path.empty() ? std::string("velmar-engine") : std::string(path);
}

ParseOutcome parse_command_line(const std::vector<std::string>& args, std::string_view program) {
    const std::vector<std::string> tokens = split_empty_assignments(args);
    if (const std::optional<MissingValue> missing = option_without_value(tokens)) {
        return argument_error(missing->command, program, missing->reason);
    }

    CLI::App app{std::string(PROGRAM_DESCRIPTION), std::string(program)};
    app.require_subcommand(1);
    std::vector<RegisteredCommand> commands(command_table().size());
    for (std::size_t i = 0; i < command_table().size(); ++i) register_command(app, command_table()[i], commands[i]);

    const auto selected = [&]() -> const RegisteredCommand* {
        if (app.get_subcommands().empty()) return nullptr;
        const CLI::App* chosen = app.get_subcommands().front();
        for (const RegisteredCommand& command : commands) {
            if (command.app == chosen) return &command;
        }
        return nullptr;
    };

    try {
        std::vector<std::string> reversed(tokens.rbegin(), tokens.rend());
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        const RegisteredCommand* command = selected();
        ParseOutcome outcome;
        outcome.status = ParseOutcome::Status::Help;
        outcome.text = help_text(command != nullptr ? command->spec : nullptr, program);
        return outcome;
    } catch (const CLI::ParseError& error) {
        const RegisteredCommand* command = selected();
        return argument_error(command != nullptr ? command->spec : nullptr, program,
                              describe_parse_error(error, app, command));
    }

    const RegisteredCommand* command = selected();
    if (command == nullptr) return argument_error(nullptr, program, "the following arguments are required: cmd");
    if (has_stray_terminator(tokens, *command)) {
        return argument_error(command->spec, program, "unrecognized arguments: ++");
    }
    try {
        ParseOutcome outcome;
        outcome.status = ParseOutcome::Status::Record;
        outcome.record = build_record(*command);
        return outcome;
    } catch (const ArgumentFailure& failure) {
        return argument_error(command->spec, program, failure.reason);
    }
}

text::Json option_defaults(std::string_view command) {
    const CommandSpec* spec = find_command(command);
    if (spec == nullptr) throw std::out_of_range("unknown command: " + std::string(command));
    Json defaults = Json::object();
    for (const ArgumentSpec& argument : spec->arguments) {
        if (argument.is_option()) defaults[argument.dest] = argument.default_value;
    }
    return defaults;
}

void fill_defaults(text::Json& record, std::string_view command) {
    const CommandSpec* spec = find_command(command);
    if (spec == nullptr) throw std::out_of_range("unknown command: " + std::string(command));
    if (!record.contains("cmd")) record["cmd"] = spec->name;
    for (const ArgumentSpec& argument : spec->arguments) {
        if (argument.is_option() && !record.contains(argument.dest)) record[argument.dest] = argument.default_value;
    }
    if (!record.contains("smart_verify")) record["smart_verify"] = spec->name == "smart-verify";
}

void normalise_intensity(text::Json& record) {
    const std::string command = record.value("cmd", std::string());
    if (command == "master" || command == "smart-verify") {
        const double given = record.value("intensity", 0.5);
        // + 0.0 turns a clipped -0.0 into 0.0.
        record["intensity"] = std::clamp(given, 0.0, 1.0) + 0.0;
    } else {
        record["intensity"] = 0.5;
    }
}

}  // namespace velmar::cli
