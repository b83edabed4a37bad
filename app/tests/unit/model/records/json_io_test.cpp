#include "model/records/json_io.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/processing/precision_settings.h"
#include "model/source/repair_history_entry.h"
#include "text/decimal_rounding.h"
#include "unit/comma_locale.h"

namespace velmar::model {
namespace json_io_test {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

TEST(JsonWriter, WritesCompactTextWithIntsAndFloatsApart) {
    Json value = Json::object();
    value["count"] = 3;
    value["gain"] = 3.0;
    value["amount"] = 0.35;
    value["tiny"] = 1e-05;
    value["flags"] = Json::array({true, false, nullptr});
    value["name"] = "Tone";
    EXPECT_EQ(writeJson(value),
              R"({"count":3,"gain":3.0,"amount":0.35,"tiny":1e-05,"flags":[true,false,null],"name":"Tone"})");
}

TEST(JsonWriter, ANonFiniteNumberAnywhereFailsTheWholeWrite) {
    for (double bad : {NaN, INF, -INF}) {
        EXPECT_THROW(writeJson(Json(bad)), EncodeError);
        Json nested = Json::object();
        nested["ok"] = 1.0;
        nested["list"] = Json::array({1.0, Json::object({{"deep", bad}})});
        EXPECT_THROW(writeJson(nested), EncodeError);
        EXPECT_THROW(writeJson(nested, WriteOptions{.sortedKeys = true}), EncodeError);
    }
}

TEST(JsonWriter, EscapesSlashesInKeysAndTextsUnlessAskedNotTo) {
    Json value = Json::object();
    value["a/b"] = "file:///tmp/x.wav";
    EXPECT_EQ(writeJson(value), R"({"a\/b":"file:\/\/\/tmp\/x.wav"})");
    EXPECT_EQ(writeJson(value, WriteOptions{.escapeSlash = false}), R"({"a/b":"file:///tmp/x.wav"})");
    // A backslash before a slash stays a backslash of its own.
    EXPECT_EQ(writeJson(Json("\\/")), R"("\\\/")");
}

TEST(JsonWriter, WritesNonAsciiAsEscapesThatReadBackToTheSameText) {
    const std::string text = "Caf\xc3\xa9 \xf0\x9f\x8e\xb5 \"q\"\n";  // é, a musical note (above U+FFFF), quotes
    const std::string written = writeJson(Json(text));
    EXPECT_EQ(written, R"("Caf\u00e9 \ud83c\udfb5 \"q\"\n")");
    EXPECT_EQ(parseJson(written).get<std::string>(), text);
}

TEST(JsonWriter, RefusesTextThatIsNotUtf8) {
    EXPECT_THROW(writeJson(Json(std::string("bad \xff byte"))), EncodeError);
    Json keyed = Json::object();
    keyed[std::string("\xc3")] = 1;
    EXPECT_THROW(writeJson(keyed), EncodeError);
}

// The writer's strings against nlohmann's own encoder with every non-ASCII character escaped,
// which refuses the same texts (RFC 3629: no overlongs, no surrogates, nothing above U+10FFFF,
// no cut sequence) and writes the others the same way but for the slashes.
TEST(JsonWriter, TextsAreWrittenAsTheLibrarysAsciiEncoderWritesThemAndRefusedWhereItRefusesThem) {
    const std::string longPath = "/" + std::string(70000, 'a') + "/b\"c/" + std::string(3, '/');
    const std::vector<std::string> texts = {
        "", "plain", "a\"b\\c", std::string("\x01\x1f\x7f", 3), std::string("nul\0in", 6), "tab\tnl\n\r\b\f",
        "\xc3\xa9", "\xe2\x82\xac", "\xe0\xa0\x80", "\xef\xbf\xbf", "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf",
        "\xc2\x80", "\xdf\xbf", "\xed\x9f\xbf", "\xee\x80\x80", longPath,
        // refused:
        "\xc0\x80", "\xc1\xbf", "\xe0\x80\x80", "\xe0\x9f\xbf", "\xed\xa0\x80", "\xed\xbf\xbf", "\xf0\x8f\xbf\xbf",
        "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xe2\x82", "\x80", "ok\xff", "\xc3\xa9\xc3", longPath + "\xfe"};
    int refused = 0;
    for (const std::string& text : texts) {
        std::string library;
        bool libraryRefuses = false;
        try {
            library = Json(text).dump(-1, ' ', true);
        } catch (const nlohmann::json::type_error&) {
            libraryRefuses = true;
        }
        const std::string shown = text.size() > 40 ? text.substr(0, 40) + "..." : text;
        if (libraryRefuses) {
            ++refused;
            EXPECT_THROW(writeJson(Json(text)), EncodeError) << shown;
            EXPECT_THROW(writeJson(Json::object({{text, 1}})), EncodeError) << shown;
            continue;
        }
        EXPECT_EQ(writeJson(Json(text), WriteOptions{.escapeSlash = false}), library) << shown;
        std::string slashed;
        for (char c : library) {
            if (c == '/') slashed += '\\';
            slashed += c;
        }
        EXPECT_EQ(writeJson(Json(text)), slashed) << shown;
        EXPECT_EQ(writeJson(Json::object({{text, text}})), "{" + slashed + ":" + slashed + "}") << shown;
    }
    EXPECT_EQ(refused, 14);
}

TEST(JsonWriter, SortedKeysAreByteOrderedAtEveryLevelAndArraysKeepTheirOrder) {
    Json inner = Json::object();
    inner["z"] = 1;
    inner["Z"] = 2;
    Json value = Json::object();
    value["b"] = 1;
    value["\xc3\xa9"] = 2;  // é: bytes above every ASCII key
    value["ab"] = Json::array({inner, 3});
    value["a"] = 4;
    value["B"] = 5;
    EXPECT_EQ(writeJson(value, WriteOptions{.sortedKeys = true}),
              R"({"B":5,"a":4,"ab":[{"Z":2,"z":1},3],"b":1,"\u00e9":2})");
    // Without sorting the keys keep the order they were built in.
    EXPECT_EQ(writeJson(value), R"({"b":1,"\u00e9":2,"ab":[{"z":1,"Z":2},3],"a":4,"B":5})");
}

TEST(JsonWriter, SortedEncodingsWriteNegativeZeroAsZero) {
    const Json value = Json::array({-0.0, 0.0, -1.5});
    EXPECT_EQ(writeJson(value, WriteOptions{.sortedKeys = true}), "[0.0,0.0,-1.5]");
    EXPECT_EQ(writeJson(value), "[-0.0,0.0,-1.5]");
}

TEST(JsonReader, IsStrict) {
    const char* bad[] = {
        "[NaN]", "[Infinity]", "[1e400]", "{\"a\":1} x", "{'a':1}", "[1,]", "\"\xff\"", "", "[\"\\udc80\"]",
    };
    for (const char* text : bad) {
        try {
            parseJson(text);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const DecodeError& error) {
            EXPECT_TRUE(error.path().empty());
            EXPECT_NE(std::string(error.what()).find("invalid JSON"), std::string::npos);
        }
    }
}

TEST(JsonReader, KeepsKeyOrderAndIntegerKinds) {
    const Json value = parseJson(R"({"b":3,"a":3.0,"c":-0})");
    ASSERT_EQ(value.size(), 3u);
    EXPECT_EQ(value.begin().key(), "b");
    EXPECT_TRUE(value["b"].is_number_integer());
    EXPECT_TRUE(value["a"].is_number_float());
}

using velmar::test::CommaLocale;

TEST(NumberText, StaysLocaleFreeUnderACommaDecimalLocale) {
    CommaLocale locale;
    if (!locale.active()) {
        GTEST_SKIP() << "no comma-decimal locale could be set (de_DE.UTF-8 is built by "
                        "app/tests/make_comma_locale.sh into LOCPATH; it needs the Debian package 'locales')";
    }
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.3f", 0.35);
    ASSERT_STREQ(printed, "0,350") << "the locale in force does not use a decimal comma";

    EXPECT_EQ(text::fixed_text(0.35, 3), "0.350");
    EXPECT_EQ(writeJson(Json::array({0.35, 16000.0})), "[0.35,16000.0]");
    EXPECT_EQ(parseJson("[0.35]")[0].get<double>(), 0.35);
    EXPECT_EQ(minutesSecondsText(75.4), "1:15.4");
    const std::string precision = PrecisionSettings{}.renderJSON();
    EXPECT_NE(precision.find("\"smoothing\":0.65"), std::string::npos) << precision;
}

}  // namespace
}  // namespace velmar::model
