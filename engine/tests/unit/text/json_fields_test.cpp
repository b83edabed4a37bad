// The field readers: which values each family accepts, what a missing or null key gives, and
// the failures (kind and message) that name the field.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "core/engine_error.h"
#include "text/json_fields.h"

namespace velmar::text {
namespace json_fields_test {

// "Kind: message" of the failure `read` throws, or "" when it throws none.
std::string failure_of(const std::function<void()>& read) {
    try {
        read();
    } catch (const EngineError& e) {
        return e.kind() + ": " + e.message();
    }
    return "";
}

const Json RECORD = parse_json(R"({"n": 2.5, "i": 3, "t": true, "f": false, "z": null, "s": "word", "e": "",
                                  "num_text": " 1.5 ", "list": [1, 2.5, true], "words": ["a", "b"],
                                  "empty": [], "obj": {"k": 1}})");

TEST(JsonFields, FindingFields) {
    EXPECT_EQ(find_field(RECORD, "missing"), nullptr);
    ASSERT_NE(find_field(RECORD, "z"), nullptr);
    EXPECT_TRUE(find_field(RECORD, "z")->is_null());
    EXPECT_EQ(given_field(RECORD, "z"), nullptr);
    EXPECT_EQ(*given_field(RECORD, "i"), 3);
    // A record that is no object holds no fields.
    EXPECT_EQ(find_field(Json::array({1}), "n"), nullptr);
    EXPECT_EQ(given_field(Json(3), "n"), nullptr);
    ASSERT_NE(object_field(RECORD, "obj"), nullptr);
    EXPECT_EQ(object_field(RECORD, "list"), nullptr);
    EXPECT_EQ(object_field(RECORD, "missing"), nullptr);

    EXPECT_EQ(require_field(RECORD, "s"), "word");
    EXPECT_EQ(failure_of([] { require_field(RECORD, "lufs"); }), "KeyError: 'lufs'");
    EXPECT_EQ(failure_of([] { require_field(Json::array(), "lufs"); }), "TypeError: expected an object holding 'lufs'");
}

TEST(JsonFields, NumbersFromValues) {
    EXPECT_EQ(number_value(Json(2.5)), 2.5);
    EXPECT_EQ(number_value(Json(-4)), -4.0);
    EXPECT_EQ(number_value(Json(true)), 1.0);
    EXPECT_EQ(number_value(Json(false)), 0.0);
    for (const Json& other : {Json(nullptr), Json("1"), Json::array(), Json::object()}) {
        EXPECT_FALSE(number_value(other).has_value()) << other.dump();
    }
}

TEST(JsonFields, TruthOfValues) {
    struct Case {
        Json value;
        bool truth;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}, Case{nullptr, false}, Case{0, false},
                          Case{0.0, false}, Case{-0.5, true}, Case{2, true}, Case{"", false}, Case{"0", true},
                          Case{Json::array(), false}, Case{Json::array({0}), true}, Case{Json::object(), false},
                          Case{Json{{"a", 0}}, true}}) {
        EXPECT_EQ(truth_value(c.value), c.truth) << c.value.dump();
    }
}

TEST(JsonFields, RequiredNumbers) {
    EXPECT_EQ(require_number_field(RECORD, "n"), 2.5);
    EXPECT_EQ(require_number_field(RECORD, "t"), 1.0);
    EXPECT_EQ(failure_of([] { require_number_field(RECORD, "missing"); }), "KeyError: 'missing'");
    EXPECT_EQ(failure_of([] { require_number_field(RECORD, "s"); }), "TypeError: 's' must be a number");
    EXPECT_EQ(failure_of([] { require_number_field(RECORD, "z"); }), "TypeError: 'z' must be a number");
}

TEST(JsonFields, StrictFieldsTakeTheFallbackOnlyForMissingAndNull) {
    EXPECT_EQ(number_field(RECORD, "n", 9.0), 2.5);
    EXPECT_EQ(number_field(RECORD, "f", 9.0), 0.0);
    EXPECT_EQ(number_field(RECORD, "missing", 9.0), 9.0);
    EXPECT_EQ(number_field(RECORD, "z", 9.0), 9.0);
    EXPECT_EQ(strict_number_field(RECORD, "z"), std::nullopt);
    EXPECT_EQ(strict_number_field(RECORD, "i"), 3.0);
    EXPECT_EQ(flag_field(RECORD, "missing", true), true);
    EXPECT_EQ(flag_field(RECORD, "z", true), true);
    EXPECT_EQ(flag_field(RECORD, "e", true), false);
    EXPECT_EQ(flag_field(RECORD, "i", false), true);
    EXPECT_EQ(text_field(RECORD, "s"), "word");
    EXPECT_EQ(text_field(RECORD, "z", "fallback"), "fallback");
    EXPECT_EQ(strict_text_field(RECORD, "missing"), std::nullopt);
    EXPECT_EQ(number_list_field(RECORD, "list"), (std::vector<double>{1.0, 2.5, 1.0}));
    EXPECT_TRUE(number_list_field(RECORD, "missing").empty());
    EXPECT_EQ(text_list_field(RECORD, "words"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(text_list_field(RECORD, "empty").empty());

    EXPECT_EQ(failure_of([] { number_field(RECORD, "num_text", 0.0); }), "TypeError: 'num_text' must be a number");
    EXPECT_EQ(failure_of([] { text_field(RECORD, "i"); }), "TypeError: 'i' must be text, not number");
    EXPECT_EQ(failure_of([] { number_list_field(RECORD, "n"); }), "TypeError: 'n' must be a list");
    EXPECT_EQ(failure_of([] { number_list_field(RECORD, "words"); }), "TypeError: 'words' must be a list of numbers");
    EXPECT_EQ(failure_of([] { text_list_field(RECORD, "list"); }), "TypeError: 'list' must be a list of words");
}

TEST(JsonFields, LenientFieldsNeverFail) {
    EXPECT_EQ(optional_number_field(RECORD, "n"), 2.5);
    EXPECT_EQ(optional_number_field(RECORD, "t"), 1.0);
    for (const char* key : {"missing", "z", "s", "list", "obj"}) {
        EXPECT_EQ(optional_number_field(RECORD, key), std::nullopt) << key;
        EXPECT_EQ(number_field_or(RECORD, key, -7.0), -7.0) << key;
    }
    EXPECT_EQ(optional_number_field(Json("text"), "n"), std::nullopt);
    EXPECT_EQ(text_field_or(RECORD, "s", "glue"), "word");
    for (const char* key : {"missing", "z", "e", "i"}) EXPECT_EQ(text_field_or(RECORD, key, "glue"), "glue") << key;
}

TEST(JsonFields, FloatConversion) {
    EXPECT_EQ(float_value(Json(" 1.5 ")), 1.5);
    EXPECT_EQ(float_value(Json(true)), 1.0);
    EXPECT_TRUE(std::isinf(float_value(Json("inf"))));
    struct Case {
        Json value;
        std::string failure;
    };
    for (const Case& c : {Case{"lots", "ValueError: could not convert string to float: 'lots'"},
                          Case{"0x10", "ValueError: could not convert string to float: '0x10'"},
                          Case{nullptr, "ValueError: could not convert null to float"},
                          Case{Json::array(), "ValueError: could not convert an array to float"},
                          Case{Json::object(), "ValueError: could not convert an object to float"}}) {
        EXPECT_EQ(failure_of([&c] { float_value(c.value); }), c.failure) << c.value.dump();
    }
}

TEST(JsonFields, OptionRecords) {
    const Json options = parse_json(R"({"amount": "0.25", "flag": true, "level": 0, "on": 2, "none": null,
                                        "word": "glue", "count": 7})");
    EXPECT_EQ(option_number(options, "amount"), 0.25);
    EXPECT_EQ(option_number(options, "flag"), 1.0);
    EXPECT_EQ(option_number_or_absent(options, "none"), std::nullopt);
    EXPECT_EQ(option_number_or_absent(options, "count"), 7.0);
    EXPECT_TRUE(option_switch(options, "flag"));
    EXPECT_FALSE(option_switch(options, "level"));
    EXPECT_TRUE(option_switch(options, "on"));
    EXPECT_TRUE(option_switch(options, "amount"));
    EXPECT_EQ(option_text(options, "word"), "glue");
    EXPECT_EQ(option_text(options, "none"), "");

    EXPECT_EQ(failure_of([&options] { option_number(options, "absent"); }), "KeyError: 'absent'");
    EXPECT_EQ(failure_of([&options] { option_number(options, "word"); }),
              "ValueError: could not convert string to float: 'glue'");
    EXPECT_EQ(failure_of([&options] { option_number(options, "none"); }), "TypeError: 'none' must be a number, not null");
    EXPECT_EQ(failure_of([&options] { option_text(options, "count"); }), "TypeError: 'count' must be text, not number");
    EXPECT_EQ(failure_of([&options] { option_switch(options, "word"); }),
              "ValueError: could not convert string to float: 'glue'");
}

TEST(JsonFields, RequestValueKinds) {
    struct Case {
        Json value;
        bool number;
        bool integer;
        bool text;
        bool boolean;
    };
    for (const Case& c : {Case{1, true, true, false, false}, Case{1.0, true, true, false, false},
                          Case{1.5, true, false, false, false},
                          Case{"1", false, false, true, false}, Case{true, false, false, false, true},
                          Case{nullptr, false, false, false, false}, Case{Json::array(), false, false, false, false}}) {
        EXPECT_EQ(has_field_kind(c.value, FieldKind::Number), c.number) << c.value.dump();
        EXPECT_EQ(has_field_kind(c.value, FieldKind::Integer), c.integer) << c.value.dump();
        EXPECT_EQ(has_field_kind(c.value, FieldKind::Text), c.text) << c.value.dump();
        EXPECT_EQ(has_field_kind(c.value, FieldKind::Boolean), c.boolean) << c.value.dump();
    }
    EXPECT_EQ(field_kind_words(FieldKind::Integer), "an integer");
    EXPECT_EQ(field_kind_words(FieldKind::Boolean), "true or false");
    // A 0/1 option takes whole numbers and booleans, not text.
    for (const Json& value : {Json(true), Json(false), Json(0), Json(1.0)}) {
        EXPECT_TRUE(has_field_kind(value, FieldKind::Switch)) << value.dump();
    }
    for (const Json& value : {Json("1"), Json(0.5), Json(nullptr)}) {
        EXPECT_FALSE(has_field_kind(value, FieldKind::Switch)) << value.dump();
    }
}

}  // namespace json_fields_test
}  // namespace velmar::text
