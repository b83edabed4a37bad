#include "advice/intents.h"

#include <utility>

namespace velmar::master {

namespace {

// White space stripped from an intent text: blanks, \t \n \v \f \r and the separators 0x1c..0x1f.
bool is_strip_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f');
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 7> INTENT_ALIASES = {{
    {"dynamic", "transparent"},
    {"preserve", "transparent"},
    {"natural", "transparent"},
    {"loud", "competitive"},
    {"dense", "competitive"},
    {"club", "competitive"},
    {"default", "balanced"},
}};

}  // namespace

std::string_view normalize_intent(std::string_view text) {
    while (!text.empty() && is_strip_space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_strip_space(text.back())) {
        text.remove_suffix(1);
    }
    std::string key(text);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        } else if (c == '-') {
            c = '_';
        }
    }
    for (const auto& [alias, id] : INTENT_ALIASES) {
        if (key == alias) {
            return id;
        }
    }
    for (const IntentPolicy& intent : INTENTS) {
        if (key == intent.id) {
            return intent.id;
        }
    }
    return DEFAULT_INTENT;
}

const IntentPolicy& intent_policy(std::string_view text) {
    const std::string_view id = normalize_intent(text);
    for (const IntentPolicy& intent : INTENTS) {
        if (intent.id == id) {
            return intent;
        }
    }
    return INTENTS[1];
}

}  // namespace velmar::master
