#include "text/json_text.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/engine_error.h"

namespace velmar::text {
namespace json_text_test {

std::string dump(const Json& value) { return dump_json(value, NonFinitePolicy::Write); }

struct FloatCase {
    double value;
    const char* text;
};

TEST(JsonWriter, FloatsAreShortestRoundTripLaidOutByExponent) {
    const FloatCase cases[] = {
        {-14.0, "-14.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.30000000000000004, "0.30000000000000004"},
        {123.456, "123.456"},
        {0.0001, "0.0001"},
        {1e-05, "1e-05"},
        {2.5e-05, "2.5e-05"},
        {1.2345e-07, "1.2345e-07"},
        {100000.0, "100000.0"},
        {1234567890123456.0, "1234567890123456.0"},
        {1e16, "1e+16"},
        {1.5e16, "1.5e+16"},
        {12345678901234567.0, "1.2345678901234568e+16"},
        {1e100, "1e+100"},
        {5e-324, "5e-324"},
        {1.7976931348623157e+308, "1.7976931348623157e+308"},
    };
    for (const FloatCase& c : cases) {
        EXPECT_EQ(dump(Json(c.value)), c.text) << c.text;
        EXPECT_EQ(float_repr(c.value), c.text) << c.text;
        // The text reads back to the same double, as a float.
        const Json back = parse_json(c.text);
        ASSERT_TRUE(back.is_number_float()) << c.text;
        EXPECT_EQ(std::signbit(back.get<double>()), std::signbit(c.value)) << c.text;
        EXPECT_EQ(back.get<double>(), c.value) << c.text;
    }
}

TEST(JsonWriter, IntegersStayIntegers) {
    EXPECT_EQ(dump(Json(44100)), "44100");
    EXPECT_EQ(dump(Json(44100.0)), "44100.0");
    EXPECT_EQ(dump(Json(-7)), "-7");
    EXPECT_EQ(dump(Json(std::numeric_limits<std::int64_t>::max())), "9223372036854775807");
    EXPECT_EQ(dump(Json(std::numeric_limits<std::int64_t>::min())), "-9223372036854775808");
    EXPECT_EQ(dump(Json(std::numeric_limits<std::uint64_t>::max())), "18446744073709551615");
    EXPECT_EQ(dump(Json::array({true, false, nullptr})), "[true, false, null]");
}

struct StringCase {
    std::string raw;
    const char* text;
};

TEST(JsonWriter, StringsAreAsciiWithLowercaseEscapes) {
    const StringCase cases[] = {
        {"plain / text", "\"plain / text\""},
        {"\xc3\xa9", "\"\\u00e9\""},                   // e acute
        {"\xe2\x80\x94", "\"\\u2014\""},               // em dash
        {"\xf0\x9f\x98\x80", "\"\\ud83d\\ude00\""},    // U+1F600 as a surrogate pair
        {"q\"b\\n\nr\rt\tb\bf\f", "\"q\\\"b\\\\n\\nr\\rt\\tb\\bf\\f\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {std::string("a\0b", 3), "\"a\\u0000b\""},
        // Bytes outside valid UTF-8 become lone low surrogates, one per byte.
        {"a\xff" "b", "\"a\\udcffb\""},
        {"\xe2\x82", "\"\\udce2\\udc82\""},            // truncated sequence
        {"\xe2\x82x", "\"\\udce2\\udc82x\""},
        {"\xc0\xaf", "\"\\udcc0\\udcaf\""},            // overlong
        {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""}, // encoded surrogate
        {"\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""},  // above U+10FFFF
        {"\x80\xc3\xa9", "\"\\udc80\\u00e9\""},        // stray continuation, then a valid pair
    };
    for (const StringCase& c : cases) {
        EXPECT_EQ(dump(Json(c.raw)), c.text) << c.text;
    }
    // Keys are escaped the same way.
    Json object = Json::object();
    object["k\xc3\xa9\xff"] = 1;
    EXPECT_EQ(dump(object), "{\"k\\u00e9\\udcff\": 1}");
}

TEST(JsonWriter, NonFiniteWrittenAsTokensOrRefused) {
    const double inf = std::numeric_limits<double>::infinity();
    Json doc = Json::object();
    doc["ok"] = 1.5;
    doc["deep"] = Json::array({Json::object({{"x", std::nan("")}}), inf, -inf});
    EXPECT_EQ(dump(doc), "{\"ok\": 1.5, \"deep\": [{\"x\": NaN}, Infinity, -Infinity]}");
    for (const Json& bad : {Json(std::nan("")), Json(inf), Json(-inf), doc}) {
        try {
            dump_json(bad, NonFinitePolicy::Refuse);
            ADD_FAILURE() << "refusal expected";
        } catch (const EngineError& e) {
            EXPECT_EQ(e.kind(), "ValueError");
            EXPECT_EQ(e.message(), "Out of range float values are not JSON compliant");
        }
    }
    EXPECT_EQ(dump_json(Json::array({1.0, 2}), NonFinitePolicy::Refuse), "[1.0, 2]");
    EXPECT_EQ(float_repr(std::nan("")), "nan");
    EXPECT_EQ(float_repr(-inf), "-inf");
}

TEST(JsonWriter, KeysKeepInsertionOrderAtEveryLevel) {
    Json inner = Json::object();
    inner["zeta"] = 1;
    inner["alpha"] = 2;
    Json doc = Json::object();
    doc["z"] = inner;
    doc["a"] = Json::array();
    doc["m"] = Json::object();
    EXPECT_EQ(dump(doc), "{\"z\": {\"zeta\": 1, \"alpha\": 2}, \"a\": [], \"m\": {}}");
}

TEST(JsonWriter, IndentedLayout) {
    Json doc = Json::object();
    doc["a"] = Json::array({1, Json::object()});
    doc["b"] = Json::array();
    doc["c"] = Json::object({{"d", "x"}});
    EXPECT_EQ(dump_json(doc, NonFinitePolicy::Write, 2),
              "{\n"
              "  \"a\": [\n"
              "    1,\n"
              "    {}\n"
              "  ],\n"
              "  \"b\": [],\n"
              "  \"c\": {\n"
              "    \"d\": \"x\"\n"
              "  }\n"
              "}");
    EXPECT_EQ(dump_json(Json::array({1, 2}), NonFinitePolicy::Write, 0), "[\n1,\n2\n]");
    EXPECT_EQ(dump_json(Json(3.0), NonFinitePolicy::Write, 2), "3.0");
}

TEST(JsonReader, RoundTripsKeepOrderAndNumberKinds) {
    const char* documents[] = {
        "{\"b\": 1, \"a\": [1.0, -0.0, 1e-05, \"\\u00e9\"], \"c\": {\"d\": null, \"e\": true, \"f\": false}}",
        "[44100, 44100.0, -3, 9223372036854775807, -9223372036854775808, 18446744073709551615]",
        "[NaN, Infinity, -Infinity]",
        "\"\\ud83d\\ude00 \\u2014 \\udcff\"",
        "{}",
        "[]",
    };
    for (const char* text : documents) {
        EXPECT_EQ(dump(parse_json(text)), text);
    }
}

TEST(JsonReader, NumberKinds) {
    EXPECT_TRUE(parse_json("44100").is_number_integer());
    EXPECT_TRUE(parse_json("-0").is_number_integer());
    EXPECT_TRUE(parse_json("44100.0").is_number_float());
    EXPECT_TRUE(parse_json("1e2").is_number_float());
    EXPECT_EQ(parse_json("1E+2").get<double>(), 100.0);
    const Json big = parse_json("9223372036854775808");
    EXPECT_TRUE(big.is_number_unsigned());
    EXPECT_EQ(big.get<std::uint64_t>(), 9223372036854775808ull);
    const Json huge = parse_json("18446744073709551616");
    ASSERT_TRUE(huge.is_number_float());
    EXPECT_EQ(huge.get<double>(), 18446744073709551616.0);
    const Json very_negative = parse_json("-9223372036854775809");
    ASSERT_TRUE(very_negative.is_number_float());
    EXPECT_EQ(very_negative.get<double>(), -9223372036854775808.0);
    EXPECT_EQ(parse_json("1e400").get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(parse_json("-1e-400").get<double>(), 0.0);
    EXPECT_TRUE(std::signbit(parse_json("-1e-400").get<double>()));
    EXPECT_EQ(parse_json("2.2250738585072011e-308").get<double>(), 2.2250738585072011e-308);

    const Json tokens = parse_json(" [NaN,Infinity , -Infinity] ");
    EXPECT_TRUE(std::isnan(tokens[0].get<double>()));
    EXPECT_EQ(tokens[1].get<double>(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(tokens[2].get<double>(), -std::numeric_limits<double>::infinity());
}

TEST(JsonReader, LargeIntegersKeptExactWhenAsked) {
    struct Case {
        const char* text;
        bool exact;  // an integer beyond 64 bits
    };
    const Case cases[] = {
        {"18446744073709551616", true},
        {"-9223372036854775809", true},
        {"100000000000000000000000000000000000000000000000000", true},
        {"18446744073709551615", false},   // uint64
        {"-9223372036854775808", false},   // int64
        {"1e30", false},                   // a float by its exponent
        {"100000000000000000000.0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Json exact = parse_json(c.text, LargeIntegers::Exact);
        EXPECT_EQ(is_exact_integer(exact), c.exact);
        if (c.exact) {
            EXPECT_EQ(dump(exact), c.text);
        } else {
            EXPECT_EQ(exact, parse_json(c.text));  // as without the choice, of the same kind
            EXPECT_EQ(exact.type(), parse_json(c.text).type());
        }
    }
}

TEST(JsonReader, ExactIntegersWriteBackAndTurnIntoTheReadersFloats) {
    const std::string text = "{\"a\": [1, 36893488147419103232, {\"b\": -36893488147419103233}], \"c\": 2.0}";
    Json exact = parse_json(text, LargeIntegers::Exact);
    EXPECT_TRUE(is_exact_integer(exact["a"][1]));
    EXPECT_EQ(dump(exact), text);
    // 2^65 and -(2^65 + 1): the nearest doubles are 2^65 and -2^65.
    exact_integers_as_floats(exact);
    EXPECT_EQ(exact, parse_json(text));
    EXPECT_EQ(exact["a"][1].get<double>(), 36893488147419103232.0);
    EXPECT_EQ(exact["a"][2]["b"].get<double>(), -36893488147419103232.0);
    EXPECT_TRUE(exact["a"][0].is_number_integer());
    // A binary value that no reader gives is still refused by the writer.
    EXPECT_THROW(dump(Json::binary({0x31}, 3)), EngineError);
}

TEST(JsonReader, DuplicateKeyKeepsFirstPositionAndLastValue) {
    EXPECT_EQ(dump(parse_json("{\"a\": 1, \"b\": 2, \"a\": 3}")), "{\"a\": 3, \"b\": 2}");
    // A large object (past the small-object search) behaves the same.
    std::string text = "{";
    std::string expected = "{";
    for (int k = 0; k < 40; ++k) {
        text += "\"k" + std::to_string(k) + "\": " + std::to_string(k) + ", ";
        expected += "\"k" + std::to_string(k) + "\": " +
                    std::to_string(k == 5 ? 500 : (k == 39 ? 3900 : k)) + (k < 39 ? ", " : "}");
    }
    text += "\"k5\": 500, \"k39\": 3900}";
    EXPECT_EQ(dump(parse_json(text)), expected);
}

TEST(JsonReader, StringEscapesDecodeToUtf8) {
    EXPECT_EQ(parse_json("\"\\u00e9\\/\\b\\f\\n\\r\\t\\\"\\\\\"").get<std::string>(),
              "\xc3\xa9/\b\f\n\r\t\"\\");
    EXPECT_EQ(parse_json("\"\\uD83D\\uDE00\"").get<std::string>(), "\xf0\x9f\x98\x80");
    EXPECT_EQ(parse_json("\"\\udcff\"").get<std::string>(), "\xff");  // escaped raw byte
    EXPECT_EQ(parse_json("\"\\ud83d!\"").get<std::string>(), "\xef\xbf\xbd!");  // lone surrogate
    EXPECT_EQ(parse_json("\"\\ud83d\\u0041\"").get<std::string>(), "\xef\xbf\xbd" "A");
    EXPECT_EQ(parse_json("\"\xc3\xa9\xff\"").get<std::string>(), "\xc3\xa9\xff");  // raw bytes kept
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonReader, DepthIsLimitedWithoutCrashing) {
    EXPECT_NO_THROW(parse_json(nested(MAX_JSON_DEPTH)));
    for (const std::string& text : {nested(MAX_JSON_DEPTH + 1), std::string(1000000, '['),
                                    std::string(300, '[') + std::string(300, '{') }) {
        try {
            parse_json(text);
            ADD_FAILURE() << "depth failure expected";
        } catch (const EngineError& e) {
            EXPECT_EQ(e.kind(), "JSONDecodeError");
        }
    }
    std::string objects;
    for (int k = 0; k < MAX_JSON_DEPTH; ++k) objects += "{\"a\": ";
    objects += "1" + std::string(MAX_JSON_DEPTH, '}');
    EXPECT_NO_THROW(parse_json(objects));
    EXPECT_THROW(parse_json("[" + objects + "]"), EngineError);
}

struct ErrorCase {
    std::string text;
    const char* message;
};

TEST(JsonReader, ErrorsNameWhatAndWhere) {
    const ErrorCase cases[] = {
        {"", "Expecting value: line 1 column 1 (char 0)"},
        {"   ", "Expecting value: line 1 column 4 (char 3)"},
        {"nan", "Expecting value: line 1 column 1 (char 0)"},
        {"-", "Expecting value: line 1 column 1 (char 0)"},
        {"[", "Expecting value: line 1 column 2 (char 1)"},
        {"[1,]", "Expecting value: line 1 column 4 (char 3)"},
        {"1 2", "Extra data: line 1 column 3 (char 2)"},
        {"01", "Extra data: line 1 column 2 (char 1)"},
        {"1.", "Extra data: line 1 column 2 (char 1)"},
        {"[1 2]", "Expecting ',' delimiter: line 1 column 4 (char 3)"},
        {"{\"a\" 1}", "Expecting ':' delimiter: line 1 column 6 (char 5)"},
        {"{a:1}", "Expecting property name enclosed in double quotes: line 1 column 2 (char 1)"},
        {"{\"a\":1,}", "Expecting property name enclosed in double quotes: line 1 column 8 (char 7)"},
        {"\"abc", "Unterminated string starting at: line 1 column 1 (char 0)"},
        {"[\"a\\", "Unterminated string starting at: line 1 column 2 (char 1)"},
        {"\"a\x01\"", "Invalid control character at: line 1 column 3 (char 2)"},
        {"\"\\q\"", "Invalid \\escape: line 1 column 2 (char 1)"},
        {"\"\\u12\"", "Invalid \\uXXXX escape: line 1 column 3 (char 2)"},
        {"\"\\u12x4\"", "Invalid \\uXXXX escape: line 1 column 3 (char 2)"},
        {"\"\\ud83d\\uzz00\"", "Invalid \\uXXXX escape: line 1 column 9 (char 8)"},
        // Lines and columns count characters, not bytes.
        {"[\n \"\xc3\xa9\",\n  x]", "Expecting value: line 3 column 3 (char 10)"},
        {"\xef\xbb\xbf[]", "Unexpected UTF-8 BOM (decode using utf-8-sig): line 1 column 1 (char 0)"},
    };
    for (const ErrorCase& c : cases) {
        try {
            parse_json(c.text);
            ADD_FAILURE() << "failure expected for " << c.text;
        } catch (const EngineError& e) {
            EXPECT_EQ(e.kind(), "JSONDecodeError") << c.text;
            EXPECT_EQ(e.message(), c.message) << c.text;
        }
    }
}

}  // namespace
}  // namespace velmar::text
