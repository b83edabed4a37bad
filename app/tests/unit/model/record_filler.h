#pragma once
// Records whose every field holds a value of its own, for tests that must reach every field
// (stored documents byte for byte, render arguments for a table of settings): a counter walks
// through numbers, words and texts, so no two neighbouring fields hold the same value.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "model/records/enum_words.h"
#include "model/records/record.h"
#include "model/records/value_types.h"

namespace velmar::model::test {

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsSet : std::false_type {};
template <class T>
struct IsSet<std::set<T>> : std::true_type {};
template <class T>
struct IsMap : std::false_type {};
template <class K, class T>
struct IsMap<std::map<K, T>> : std::true_type {};

// Gives every field a value of its own: numbers, words and texts taken from one counter.
class Filler {
public:
    explicit Filler(int start = 0) : counter_(start) {}

    template <class T>
    void fill(T& value) {
        ++counter_;
        if constexpr (std::is_same_v<T, bool>) {
            value = counter_ % 2 == 0;
        } else if constexpr (std::is_same_v<T, int>) {
            value = 1 + counter_ % 4;
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
            value = 1000 + counter_;
        } else if constexpr (std::is_same_v<T, double>) {
            value = 0.125 * counter_ + 0.001 * (counter_ % 7);
        } else if constexpr (std::is_same_v<T, std::string>) {
            value = "text " + std::to_string(counter_);
        } else if constexpr (std::is_same_v<T, Uuid>) {
            value = *Uuid::parse("0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B" + std::to_string(1000 + counter_ % 9000));
        } else if constexpr (std::is_same_v<T, Date>) {
            value = Date{700000000.5 + counter_};
        } else if constexpr (std::is_same_v<T, QUrl>) {
            value = QUrl("file:///music/song%20" + QString::number(counter_) + ".wav");
        } else if constexpr (std::is_same_v<T, QByteArray>) {
            value = QByteArray("bytes ") + QByteArray::number(counter_);
        } else if constexpr (WordEnum<T>) {
            const auto cases = allCases<T>();
            value = cases[static_cast<std::size_t>(counter_) % cases.size()];
        } else if constexpr (IsOptional<T>::value) {
            value.emplace();
            fill(*value);
        } else if constexpr (IsVector<T>::value) {
            value.resize(std::is_arithmetic_v<typename T::value_type> ? 6 : 2);
            for (auto& item : value) fill(item);
        } else if constexpr (IsSet<T>::value) {
            for (int i = 0; i < 2; ++i) {
                typename T::value_type item{};
                fill(item);
                value.insert(item);
            }
        } else if constexpr (IsMap<T>::value) {
            typename T::mapped_type item{};
            fill(item);
            if constexpr (std::is_same_v<typename T::key_type, int>) {
                value[counter_ % 5] = item;
            } else {
                value["key " + std::to_string(counter_)] = item;
            }
        } else if constexpr (Record<T>) {
            applyFields([&](const auto&... field) { (fill(value.*(field.member)), ...); }, T::fields());
        }
    }

private:
    int counter_ = 0;
};

// Every optional field of the record absent (nested records keep theirs).
template <Record R>
R withoutOptionalFields(R record) {
    applyFields(
        [&](const auto&... field) {
            (
                [&](const auto& f) {
                    auto& member = record.*(f.member);
                    if constexpr (IsOptional<std::remove_reference_t<decltype(member)>>::value) member.reset();
                }(field),
                ...);
        },
        R::fields());
    return record;
}

// A value of T filled by a fresh Filler (`start` moves the counter, for a second value).
template <class T>
T filled(int start = 0) {
    T value{};
    Filler filler(start);
    filler.fill(value);
    return value;
}

}  // namespace velmar::model::test
