#pragma once
// Enumerations stored as words.
//
// Every enumeration of the settings has a fixed case order and one stored word per case,
// matched exactly (letter case significant). `VELMAR_WORD_ENUM` declares an enumeration
// whose words are its case names; enumerations whose words differ from their case names
// specialise `EnumWords` by hand. `json` tells whether the enumeration has a JSON form
// (the word as a JSON string); a few choices are never stored and have none.
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace velmar::model {

template <class E>
struct EnumWords;  // static constexpr std::array<std::string_view, N> words; static constexpr bool json;

template <class E>
concept WordEnum = requires {
    EnumWords<E>::words;
    EnumWords<E>::json;
};

namespace detail {

constexpr bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr std::size_t countCaseNames(std::string_view list) {
    std::size_t count = 1;
    for (char c : list) count += c == ',' ? 1 : 0;
    return count;
}

// The case names of a stringised enumerator list ("a, b, c").
template <std::size_t N>
constexpr std::array<std::string_view, N> splitCaseNames(std::string_view list) {
    std::array<std::string_view, N> names{};
    std::size_t index = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= list.size(); ++i) {
        if (i == list.size() || list[i] == ',') {
            std::size_t first = start;
            std::size_t last = i;
            while (first < last && isBlank(list[first])) ++first;
            while (last > first && isBlank(list[last - 1])) --last;
            names[index++] = list.substr(first, last - first);
            start = i + 1;
        }
    }
    return names;
}

}  // namespace detail

// The stored word of a case.
template <WordEnum E>
constexpr std::string_view word(E value) {
    return EnumWords<E>::words[static_cast<std::size_t>(value)];
}

// The case whose stored word is exactly `text`; none for any other text.
template <WordEnum E>
constexpr std::optional<E> fromWord(std::string_view text) {
    const auto& words = EnumWords<E>::words;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == text) return static_cast<E>(i);
    }
    return std::nullopt;
}

// Every case in its fixed order.
template <WordEnum E>
constexpr auto allCases() {
    constexpr std::size_t N = EnumWords<E>::words.size();
    std::array<E, N> cases{};
    for (std::size_t i = 0; i < N; ++i) cases[i] = static_cast<E>(i);
    return cases;
}

}  // namespace velmar::model

// Declares `enum class Name { cases... }` in velmar::model with the case names as stored
// words. `HasJson` is true or false. Use inside namespace velmar::model.
#define VELMAR_WORD_ENUM(Name, HasJson, ...)                                                     \
    enum class Name { __VA_ARGS__ };                                                             \
    template <>                                                                                  \
    struct EnumWords<Name> {                                                                     \
        static constexpr auto words =                                                            \
            detail::splitCaseNames<detail::countCaseNames(#__VA_ARGS__)>(#__VA_ARGS__);         \
        static constexpr bool json = HasJson;                                                    \
    }
