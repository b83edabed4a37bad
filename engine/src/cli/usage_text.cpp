#include "cli/usage_text.h"

#include <cctype>
#include <vector>

namespace velmar::cli {
namespace {

constexpr std::size_t LINE_WIDTH = 78;
constexpr std::size_t HELP_COLUMN = 24;

std::string metavar(const ArgumentSpec& argument) {
    if (!argument.choices.empty()) {
        std::string text = "{";
        for (std::size_t i = 0; i < argument.choices.size(); ++i) {
            const text::Json& choice = argument.choices[i];
            if (i > 0) text += ',';
            text += choice.is_string() ? choice.get<std::string>() : choice.dump();
        }
        return text + "}";
    }
    std::string text = argument.dest;
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

// How one argument is written: "--trim-start TRIM_START", "--dc-remove | --no-dc-remove", "input".
std::string invocation(const ArgumentSpec& argument, std::string_view pair_separator) {
    switch (argument.kind) {
        case ArgumentKind::Positional:
            return argument.name;
        case ArgumentKind::Flag:
            return argument.name;
        case ArgumentKind::OnOff:
            return argument.name + std::string(pair_separator) + argument.negative_name();
        default:
            return argument.name + " " + metavar(argument);
    }
}

std::string command_choices() {
    std::string text = "{";
    for (std::size_t i = 0; i < command_table().size(); ++i) {
        if (i > 0) text += ',';
        text += command_table()[i].name;
    }
    return text + "}";
}

// Joins the parts greedily into lines no wider than LINE_WIDTH, continuation lines indented
// under the first part.
std::string wrap_usage(const std::string& prefix, const std::vector<std::string>& parts) {
    std::string text = prefix;
    std::size_t column = prefix.size();
    const std::string indent(prefix.size(), ' ');
    for (const std::string& part : parts) {
        if (column > prefix.size() && column + 1 + part.size() > LINE_WIDTH) {
            text += "\n" + indent;
            column = indent.size();
        } else if (column > 0 && text.back() != ' ') {
            text += " ";
            ++column;
        }
        text += part;
        column += part.size();
    }
    return text + "\n";
}

std::string default_note(const ArgumentSpec& argument) {
    const text::Json& value = argument.default_value;
    if (argument.kind == ArgumentKind::Flag || value.is_null()) return {};
    if (value.is_string()) return value.get<std::string>().empty() ? std::string() : " (default: " + value.get<std::string>() + ")";
    if (value.is_boolean()) return value.get<bool>() ? " (default: on)" : " (default: off)";
    return " (default: " + value.dump() + ")";
}

void add_entry(std::string& text, const std::string& name, const std::string& help) {
    std::string line = "  " + name;
    if (help.empty()) {
        text += line + "\n";
        return;
    }
    if (line.size() + 2 > HELP_COLUMN) {
        text += line + "\n" + std::string(HELP_COLUMN, ' ') + help + "\n";
    } else {
        text += line + std::string(HELP_COLUMN - line.size(), ' ') + help + "\n";
    }
}

}  // namespace

std::string usage_text(const CommandSpec* command, std::string_view program) {
    if (command == nullptr) {
        return wrap_usage("usage: " + std::string(program) + " ", {"[-h]", command_choices(), "..."});
    }
    std::vector<std::string> parts = {"[-h]"};
    for (const ArgumentSpec& argument : command->arguments) {
        if (!argument.is_option()) continue;
        const std::string written = invocation(argument, " | ");
        parts.push_back(argument.required ? written : "[" + written + "]");
    }
    for (const ArgumentSpec& argument : command->arguments) {
        if (!argument.is_option()) parts.push_back(argument.name);
    }
    return wrap_usage("usage: " + std::string(program) + " " + command->name + " ", parts);
}

std::string help_text(const CommandSpec* command, std::string_view program) {
    std::string text = usage_text(command, program) + "\n";
    if (command == nullptr) {
        text += std::string(PROGRAM_DESCRIPTION) + "\n\npositional arguments:\n";
        add_entry(text, command_choices(), "");
        for (const CommandSpec& spec : command_table()) add_entry(text, "  " + spec.name, spec.help);
        text += "\noptions:\n";
        add_entry(text, "-h, --help", "show this help message and exit");
        return text;
    }
    if (!command->help.empty()) text += command->help + "\n\n";
    bool any_positional = false;
    for (const ArgumentSpec& argument : command->arguments) {
        if (argument.is_option()) continue;
        if (!any_positional) text += "positional arguments:\n";
        any_positional = true;
        add_entry(text, argument.name, argument.help);
    }
    if (any_positional) text += "\n";
    text += "options:\n";
    add_entry(text, "-h, --help", "show this help message and exit");
    for (const ArgumentSpec& argument : command->arguments) {
        if (!argument.is_option()) continue;
        const std::string help = argument.help + default_note(argument);
        add_entry(text, invocation(argument, ", "), help);
    }
    return text;
}

}  // namespace velmar::cli
