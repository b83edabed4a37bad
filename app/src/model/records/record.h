#pragma once
// Records declared once.
//
// A record is a plain struct with a static `fields()` that lists its stored fields in order:
//
//     static constexpr auto fields() {
//         return FieldList{stored("title", &ExportMetadata::title), ...};
//     }
//     VELMAR_RECORD_EQUALITY(ExportMetadata)
//
// From that one list come its JSON encoding (`toJson`, `encode`), its strict decoding
// (`fromJson`, `decode`), its equality and its key list (`recordKeys`):
// - a field of type std::optional<T> is optional: written only when present (never as
//   null), read as absent when missing or null;
// - any other field declared with `stored` is required: a missing key, a null or a value of
//   the wrong JSON kind fails the record and every record that holds it;
// - a field declared with `storedOrDefault` keeps the value of a default-built record when
//   its key is missing or null (records whose every key is optional on reading);
// - unknown keys are ignored.
// Value forms: Bool only true/false; Int only a JSON integer; Double any JSON number
// (whole numbers included); text a JSON string; enumerations their exact word; Uuid its
// 8-4-4-4-12 text; Date a number of seconds since 2001-01-01 UTC; QUrl an absolute URL text;
// QByteArray Base64 text; std::map<int, T> an object with decimal keys; std::map<std::string, T>
// an object; std::set<E> an array of words written in case order.
// A record with its own reading rules defines `static R decodeJson(const Json&)`, which
// `fromJson` then uses instead of the field list (encoding still follows the list).
#include <array>
#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "model/records/enum_words.h"
#include "model/records/json_io.h"
#include "model/records/value_types.h"

namespace velmar::model {

// ---------------------------------------------------------------------------------------
// Field declarations

enum class Presence { Required, Optional, Defaulted };

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class R, class M>
struct Field {
    std::string_view key;
    M R::*member;
    Presence presence;
};

// A stored field: optional when its type is std::optional, required otherwise.
template <class R, class M>
constexpr Field<R, M> stored(std::string_view key, M R::*member) {
    return {key, member, IsOptional<M>::value ? Presence::Optional : Presence::Required};
}

// A stored field that keeps the default record's value when its key is missing or null.
template <class R, class M>
constexpr Field<R, M> storedOrDefault(std::string_view key, M R::*member) {
    return {key, member, Presence::Defaulted};
}

template <class R>
concept Record = requires { R::fields(); };

// A record's field list: a flat aggregate holding one field per index. Records list up to a
// hundred and more fields; std::tuple nests one base class per element and checks constructor
// constraints at every level, which cost each file including a large record seconds of compile
// time. `applyFields` calls a function with every field in order (std::tuple lists work too).
namespace detail {
template <std::size_t I, class F>
struct FieldSlot {
    F field;
};
template <class Indices, class... F>
struct FieldListBase;
template <std::size_t... I, class... F>
struct FieldListBase<std::index_sequence<I...>, F...> : FieldSlot<I, F>... {};
}  // namespace detail

template <class... F>
struct FieldList : detail::FieldListBase<std::index_sequence_for<F...>, F...> {
    constexpr FieldList(F... fields) : detail::FieldListBase<std::index_sequence_for<F...>, F...>{fields...} {}
};

namespace detail {
template <class Fn, std::size_t... I, class... F>
constexpr decltype(auto) applyFieldSlots(Fn&& fn, const FieldListBase<std::index_sequence<I...>, F...>& list) {
    return fn(static_cast<const FieldSlot<I, F>&>(list).field...);
}
}  // namespace detail

template <class Fn, class... F>
constexpr decltype(auto) applyFields(Fn&& fn, const FieldList<F...>& list) {
    return detail::applyFieldSlots(fn, list);
}

template <class Fn, class... F>
constexpr decltype(auto) applyFields(Fn&& fn, const std::tuple<F...>& list) {
    return std::apply(fn, list);
}

// A record whose fields come from a shared declaration lists them in any order
// (`storedFields`) and keeps the key order its stored form has always had in a list of keys:
//
//     static constexpr auto fields() { return fieldsInKeyOrder<MasteringState, kMasteringStateKeyOrder>(); }
//
// The keys the list names come first, in its order; every field it does not name follows, in
// the order `storedFields` lists them. A key in the list that names no field, or a key listed
// twice, fails the build.
namespace detail {
template <std::size_t I, class F>
constexpr const F& fieldInSlot(const FieldSlot<I, F>& slot) {
    return slot.field;
}

template <std::size_t N>
struct KeyOrderIndex {
    std::array<std::size_t, N> at{};
    bool valid = true;
};

template <std::size_t N, std::size_t K>
constexpr KeyOrderIndex<N> keyOrderIndex(const std::array<std::string_view, N>& keys,
                                         const std::array<std::string_view, K>& order) {
    KeyOrderIndex<N> index;
    std::array<bool, N> placed{};
    std::size_t next = 0;
    for (const std::string_view key : order) {
        std::size_t found = N;
        for (std::size_t i = 0; i < N; ++i) {
            if (keys[i] == key) found = i;
        }
        if (found == N || placed[found]) {
            index.valid = false;
            return index;
        }
        placed[found] = true;
        index.at[next++] = found;
    }
    for (std::size_t i = 0; i < N; ++i) {
        if (!placed[i]) index.at[next++] = i;
    }
    return index;
}

template <class R, const auto& Order>
inline constexpr auto kKeyOrderIndex = keyOrderIndex(
    applyFields([](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.key...}; },
                R::storedFields()),
    Order);

template <class R, const auto& Order, std::size_t... I>
constexpr auto fieldsInKeyOrder(std::index_sequence<I...>) {
    static_assert(kKeyOrderIndex<R, Order>.valid, "a key of the order names no field, or is listed twice");
    const auto all = R::storedFields();
    return FieldList{fieldInSlot<kKeyOrderIndex<R, Order>.at[I]>(all)...};
}

template <class... F>
constexpr std::size_t fieldCount(const FieldList<F...>&) {
    return sizeof...(F);
}
}  // namespace detail

template <class R, const auto& Order>
constexpr auto fieldsInKeyOrder() {
    return detail::fieldsInKeyOrder<R, Order>(std::make_index_sequence<detail::fieldCount(R::storedFields())>{});
}

// ---------------------------------------------------------------------------------------
// Value codecs: static Json encode(const T&) and static T decode(const Json&).

template <class T, class Enable = void>
struct JsonCodec;

[[noreturn]] inline void wrongKind(const char* expected, const Json& found) {
    throw DecodeError("", std::string("expected ") + expected + ", found " + jsonKindName(found));
}

template <>
struct JsonCodec<bool> {
    static Json encode(bool v) { return Json(v); }
    static bool decode(const Json& j) {
        if (!j.is_boolean()) wrongKind("true or false", j);
        return j.get<bool>();
    }
};

template <>
struct JsonCodec<int> {
    static Json encode(int v) { return Json(static_cast<std::int64_t>(v)); }
    static int decode(const Json& j) {
        if (j.is_number_integer() && !j.is_number_unsigned()) {
            const std::int64_t v = j.get<std::int64_t>();
            if (v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max()) {
                return static_cast<int>(v);
            }
        } else if (j.is_number_unsigned()) {
            const std::uint64_t v = j.get<std::uint64_t>();
            if (v <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return static_cast<int>(v);
        } else {
            wrongKind("an integer", j);
        }
        throw DecodeError("", "integer out of range");
    }
};

// 64-bit counts (frames of an hour-long file exceed int).
template <>
struct JsonCodec<std::int64_t> {
    static Json encode(std::int64_t v) { return Json(v); }
    static std::int64_t decode(const Json& j) {
        if (j.is_number_unsigned()) {
            const std::uint64_t v = j.get<std::uint64_t>();
            if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return static_cast<std::int64_t>(v);
            }
            throw DecodeError("", "integer out of range");
        }
        if (!j.is_number_integer()) wrongKind("an integer", j);
        return j.get<std::int64_t>();
    }
};

template <>
struct JsonCodec<double> {
    static Json encode(double v) { return Json(v); }
    static double decode(const Json& j) {
        if (!j.is_number()) wrongKind("a number", j);
        const double v = j.get<double>();
        if (!std::isfinite(v)) throw DecodeError("", "number is not finite");
        return v;
    }
};

template <>
struct JsonCodec<std::string> {
    static Json encode(const std::string& v) { return Json(v); }
    static std::string decode(const Json& j) {
        if (!j.is_string()) wrongKind("a string", j);
        return j.get<std::string>();
    }
};

template <>
struct JsonCodec<Uuid> {
    static Json encode(const Uuid& v) { return Json(v.text()); }
    static Uuid decode(const Json& j) {
        const auto parsed = Uuid::parse(JsonCodec<std::string>::decode(j));
        if (!parsed) throw DecodeError("", "not a UUID: \"" + j.get<std::string>() + "\"");
        return *parsed;
    }
};

template <>
struct JsonCodec<Date> {
    static Json encode(const Date& v) { return Json(v.secondsSinceReferenceDate); }
    static Date decode(const Json& j) { return Date{JsonCodec<double>::decode(j)}; }
};

// File locations: the absolute URL text ("file:///path/My%20Song.wav").
template <>
struct JsonCodec<QUrl> {
    static Json encode(const QUrl& v) { return Json(v.toString(QUrl::FullyEncoded).toStdString()); }
    static QUrl decode(const Json& j) {
        const std::string text = JsonCodec<std::string>::decode(j);
        const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
        if (text.empty() || !url.isValid() || url.isRelative()) {
            throw DecodeError("", "not an absolute URL: \"" + text + "\"");
        }
        return url;
    }
};

// Byte data as Base64 text.
template <>
struct JsonCodec<QByteArray> {
    static Json encode(const QByteArray& v) { return Json(v.toBase64().toStdString()); }
    static QByteArray decode(const Json& j) {
        const std::string text = JsonCodec<std::string>::decode(j);
        const auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                           QByteArray::AbortOnBase64DecodingErrors);
        if (!result) throw DecodeError("", "not Base64 text");
        return *result;
    }
};

template <WordEnum E>
struct JsonCodec<E> {
    static_assert(EnumWords<E>::json, "this enumeration has no JSON form");
    static Json encode(E v) { return Json(std::string(word(v))); }
    static E decode(const Json& j) {
        const std::string text = JsonCodec<std::string>::decode(j);
        const auto value = fromWord<E>(text);
        if (!value) throw DecodeError("", "unknown word \"" + text + "\"");
        return *value;
    }
};

template <class T>
struct JsonCodec<std::vector<T>> {
    static Json encode(const std::vector<T>& v) {
        Json out = Json::array();
        for (const T& item : v) out.push_back(JsonCodec<T>::encode(item));
        return out;
    }
    static std::vector<T> decode(const Json& j) {
        if (!j.is_array()) wrongKind("an array", j);
        std::vector<T> out;
        out.reserve(j.size());
        for (std::size_t i = 0; i < j.size(); ++i) {
            try {
                out.push_back(JsonCodec<T>::decode(j[i]));
            } catch (const DecodeError& error) {
                throw error.atIndex(i);
            }
        }
        return out;
    }
};

// Sets are written in the fixed order of the set (case order for enumerations).
template <class T>
struct JsonCodec<std::set<T>> {
    static Json encode(const std::set<T>& v) {
        Json out = Json::array();
        for (const T& item : v) out.push_back(JsonCodec<T>::encode(item));
        return out;
    }
    static std::set<T> decode(const Json& j) {
        std::set<T> out;
        for (T& item : JsonCodec<std::vector<T>>::decode(j)) out.insert(std::move(item));
        return out;
    }
};

// Dictionaries keyed by text: a JSON object, in key order.
template <class T>
struct JsonCodec<std::map<std::string, T>> {
    static Json encode(const std::map<std::string, T>& v) {
        Json out = Json::object();
        for (const auto& [key, item] : v) out[key] = JsonCodec<T>::encode(item);
        return out;
    }
    static std::map<std::string, T> decode(const Json& j) {
        if (!j.is_object()) wrongKind("an object", j);
        std::map<std::string, T> out;
        for (const auto& [key, item] : j.items()) {
            try {
                out[key] = JsonCodec<T>::decode(item);
            } catch (const DecodeError& error) {
                throw error.within(key);
            }
        }
        return out;
    }
};

// Dictionaries keyed by whole numbers: a JSON object with decimal keys, in key order.
template <class T>
struct JsonCodec<std::map<int, T>> {
    static Json encode(const std::map<int, T>& v) {
        Json out = Json::object();
        for (const auto& [key, item] : v) out[std::to_string(key)] = JsonCodec<T>::encode(item);
        return out;
    }
    static std::map<int, T> decode(const Json& j) {
        if (!j.is_object()) wrongKind("an object", j);
        std::map<int, T> out;
        for (const auto& [key, item] : j.items()) {
            const auto number = parseIntKey(key);
            if (!number) throw DecodeError("", "not a whole-number key: \"" + key + "\"");
            try {
                out[*number] = JsonCodec<T>::decode(item);
            } catch (const DecodeError& error) {
                throw error.within(key);
            }
        }
        return out;
    }

private:
    static std::optional<int> parseIntKey(const std::string& key) {
        std::size_t i = key.size() > 1 && key[0] == '-' ? 1 : 0;
        if (i >= key.size()) return std::nullopt;
        long long value = 0;
        for (; i < key.size(); ++i) {
            if (key[i] < '0' || key[i] > '9') return std::nullopt;
            value = value * 10 + (key[i] - '0');
            if (value > static_cast<long long>(std::numeric_limits<int>::max()) + 1) return std::nullopt;
        }
        if (key[0] == '-') value = -value;
        if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
            return std::nullopt;
        }
        return static_cast<int>(value);
    }
};

// ---------------------------------------------------------------------------------------
// Records

template <Record R>
Json toJson(const R& record);
template <Record R>
R fromJson(const Json& json);

template <Record R>
struct JsonCodec<R> {
    static Json encode(const R& v) { return toJson(v); }
    static R decode(const Json& j) { return fromJson<R>(j); }
};

namespace detail {

template <class R, class M>
void encodeField(Json& out, const R& record, const Field<R, M>& field) {
    const M& value = record.*(field.member);
    if constexpr (IsOptional<M>::value) {
        if (value) out[std::string(field.key)] = JsonCodec<typename M::value_type>::encode(*value);
    } else {
        out[std::string(field.key)] = JsonCodec<M>::encode(value);
    }
}

template <class R, class M>
void decodeField(const Json& in, R& record, const Field<R, M>& field) {
    const auto it = in.find(std::string(field.key));
    const bool absent = it == in.end() || it->is_null();
    M& target = record.*(field.member);
    try {
        if constexpr (IsOptional<M>::value) {
            if (absent) {
                if (field.presence != Presence::Defaulted) target.reset();
                return;
            }
            target = JsonCodec<typename M::value_type>::decode(*it);
        } else {
            if (absent) {
                if (field.presence == Presence::Defaulted) return;
                throw DecodeError("", it == in.end() ? "missing key" : "null in a required key");
            }
            target = JsonCodec<M>::decode(*it);
        }
    } catch (const DecodeError& error) {
        throw error.within(field.key);
    }
}

template <class R, class M>
bool fieldEqual(const R& a, const R& b, const Field<R, M>& field) {
    return a.*(field.member) == b.*(field.member);
}

}  // namespace detail

// The record as a JSON object, keys in declaration order.
template <Record R>
Json toJson(const R& record) {
    Json out = Json::object();
    applyFields([&](const auto&... field) { (detail::encodeField(out, record, field), ...); }, R::fields());
    return out;
}

// The record read from a JSON value; throws DecodeError.
template <Record R>
R fromJson(const Json& json) {
    if constexpr (requires { { R::decodeJson(json) } -> std::same_as<R>; }) {
        return R::decodeJson(json);
    } else {
        if (!json.is_object()) wrongKind("an object", json);
        R record{};
        applyFields([&](const auto&... field) { (detail::decodeField(json, record, field), ...); }, R::fields());
        return record;
    }
}

// Equality over every declared field, in order (numbers numerically: 0 == -0, NaN equals nothing).
template <Record R>
bool fieldsEqual(const R& a, const R& b) {
    return applyFields([&](const auto&... field) { return (detail::fieldEqual(a, b, field) && ...); },
                      R::fields());
}

// The JSON keys of the record in declaration order.
template <Record R>
std::vector<std::string_view> recordKeys() {
    return applyFields([](const auto&... field) { return std::vector<std::string_view>{field.key...}; },
                      R::fields());
}

// Any value with a codec (records, lists of records, ...) as JSON text; throws EncodeError.
template <class T>
std::string encode(const T& value, const WriteOptions& options = {}) {
    return writeJson(JsonCodec<T>::encode(value), options);
}

// Any value with a codec read from JSON text; throws DecodeError.
template <class T>
T decode(std::string_view text) {
    return JsonCodec<T>::decode(parseJson(text));
}

}  // namespace velmar::model

// Equality of a record over its declared fields; put inside the record's body.
#define VELMAR_RECORD_EQUALITY(Type) \
    friend bool operator==(const Type& a, const Type& b) { return ::velmar::model::fieldsEqual(a, b); }

// A record's codec compiled once instead of in every file that uses it. A record's header names it
// with VELMAR_RECORD_EXTERN after the record, which keeps other files from instantiating its
// field-by-field encoding and decoding (the biggest part of their compile time); one source file
// instantiates it with VELMAR_RECORD_INSTANTIATE. Both are used at namespace velmar::model.
#define VELMAR_RECORD_EXTERN(Type)                                \
    extern template Json toJson<Type>(const Type&);               \
    extern template Type fromJson<Type>(const Json&);
#define VELMAR_RECORD_INSTANTIATE(Type)                    \
    template Json toJson<Type>(const Type&);               \
    template Type fromJson<Type>(const Json&);
