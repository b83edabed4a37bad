#pragma once
// Helpers for the tests of stored documents: the keys a record writes, and a record with
// every optional field given a plain value of its type (as a captured record has them).
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model/records/json_io.h"
#include "model/records/record.h"

namespace velmar::model::test {

inline std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
}

inline std::vector<std::string> keysOf(const std::string& text) { return keysOf(parseJson(text)); }

template <class T>
struct IsNumberVector : std::false_type {};
template <class T>
struct IsNumberVector<std::vector<T>> : std::is_arithmetic<T> {};

// A present value for an optional field of type T.
template <class T>
T plainValue() {
    if constexpr (std::is_same_v<T, double>) {
        return 0.25;
    } else if constexpr (std::is_same_v<T, int>) {
        return 2;
    } else if constexpr (std::is_same_v<T, bool>) {
        return true;
    } else if constexpr (std::is_same_v<T, std::string>) {
        return "text";
    } else if constexpr (IsNumberVector<T>::value) {
        return T(6, plainValue<typename T::value_type>());
    } else {
        return T{};
    }
}

// The record with every optional field present.
template <Record R>
R withEveryOptionalField(R record) {
    applyFields(
        [&](const auto&... field) {
            (
                [&](const auto& f) {
                    auto& member = record.*(f.member);
                    using M = std::remove_reference_t<decltype(member)>;
                    if constexpr (IsOptional<M>::value) {
                        if (!member) member = plainValue<typename M::value_type>();
                    }
                }(field),
                ...);
        },
        R::fields());
    return record;
}

}  // namespace velmar::model::test
