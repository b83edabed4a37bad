#include "model/records/record.h"

#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::model {

// Test enumeration and records covering every kind of field the declarations support.
VELMAR_WORD_ENUM(TestColour, true, red, greenBlue, blue);

struct TestItem {
    std::string name;
    double value = 0.0;

    static constexpr auto fields() {
        return FieldList{stored("name", &TestItem::name), stored("value", &TestItem::value)};
    }
    VELMAR_RECORD_EQUALITY(TestItem)
};

struct TestRecord {
    double gain = 0.0;
    int count = 0;
    bool on = false;
    std::string label;
    TestColour colour = TestColour::red;
    std::optional<TestColour> accent;
    Uuid id;
    Date when;
    std::optional<QUrl> location;
    std::optional<QByteArray> data;
    std::map<int, double> byIndex;
    std::set<TestColour> colours;
    std::vector<TestItem> items;
    std::optional<TestItem> extra;
    double withDefault = 7.5;

    static constexpr auto fields() {
        using R = TestRecord;
        return FieldList{
            stored("gain", &R::gain),         stored("count", &R::count),
            stored("on", &R::on),             stored("label", &R::label),
            stored("colour", &R::colour),     stored("accent", &R::accent),
            stored("id", &R::id),             stored("when", &R::when),
            stored("location", &R::location), stored("data", &R::data),
            stored("byIndex", &R::byIndex),   stored("colours", &R::colours),
            stored("items", &R::items),       stored("extra", &R::extra),
            storedOrDefault("withDefault", &R::withDefault),
        };
    }
    VELMAR_RECORD_EQUALITY(TestRecord)
};

// Fields declared in one order and stored in another: the key order names two of them and
// leaves one out, as a format does that was frozen before a field was added.
inline constexpr std::array<std::string_view, 3> kTestReorderedKeys{"d", "b", "a"};

struct TestReordered {
    double a = 0.0;
    std::string b;
    std::optional<int> c;
    bool d = false;

    static constexpr auto storedFields() {
        using R = TestReordered;
        return FieldList{stored("a", &R::a), stored("b", &R::b), stored("c", &R::c), stored("d", &R::d)};
    }
    static constexpr auto fields() { return fieldsInKeyOrder<TestReordered, kTestReorderedKeys>(); }
    VELMAR_RECORD_EQUALITY(TestReordered)
};

namespace record_test {

// The smallest valid text of TestRecord, all optional keys missing.
Json minimalJson() {
    return parseJson(R"({"gain":1,"count":2,"on":true,"label":"x","colour":"blue",)"
                     R"("id":"00000000-0000-0000-0000-000000000000","when":0,"byIndex":{},"colours":[],"items":[]})");
}

std::string decodeFailure(const Json& json) {
    try {
        fromJson<TestRecord>(json);
    } catch (const DecodeError& error) {
        return error.what();
    }
    return "decoded";
}

TEST(Record, RequiredKeysMissingNullOrOfTheWrongKindFailWithTheirPath) {
    struct Case {
        const char* key;
        Json value;  // null: remove the key
        bool remove;
        const char* message;
    };
    const Case cases[] = {
        {"gain", nullptr, true, "gain: missing key"},
        {"gain", nullptr, false, "gain: null in a required key"},
        {"gain", "1", false, "gain: expected a number, found a string"},
        {"count", 1.5, false, "count: expected an integer, found a number"},
        {"count", 3.0, false, "count: expected an integer, found a number"},
        {"count", 4294967296LL, false, "count: integer out of range"},
        {"on", 1, false, "on: expected true or false, found an integer"},
        {"label", 5, false, "label: expected a string, found an integer"},
        {"colour", "Blue", false, "colour: unknown word \"Blue\""},
        {"colour", "green-blue", false, "colour: unknown word \"green-blue\""},
        {"id", "{00000000-0000-0000-0000-000000000000}", false,
         "id: not a UUID: \"{00000000-0000-0000-0000-000000000000}\""},
        {"items", Json::array({Json::object({{"name", "a"}, {"value", 1}}), Json::object({{"name", "b"}})}), false,
         "items[1].value: missing key"},
        {"byIndex", Json::object({{"x", 1.0}}), false, "byIndex: not a whole-number key: \"x\""},
        {"byIndex", Json::object({{"2", "v"}}), false, "byIndex.2: expected a number, found a string"},
        {"colours", Json::array({"red", "pink"}), false, "colours[1]: unknown word \"pink\""},
    };
    for (const Case& c : cases) {
        Json json = minimalJson();
        if (c.remove) {
            json.erase(c.key);
        } else {
            json[c.key] = c.value;
        }
        EXPECT_EQ(decodeFailure(json), c.message) << c.key;
    }
    EXPECT_EQ(decodeFailure(Json::array()), "expected an object, found an array");
}

TEST(Record, OptionalKeysMissingOrNullReadAsAbsentAndAreNeverWritten) {
    Json json = minimalJson();
    json["accent"] = nullptr;
    json["extra"] = nullptr;
    json["unknown"] = Json::object({{"anything", NAN}});  // unknown keys are ignored
    const TestRecord record = fromJson<TestRecord>(json);
    EXPECT_FALSE(record.accent);
    EXPECT_FALSE(record.extra);
    EXPECT_FALSE(record.location);
    EXPECT_EQ(record.withDefault, 7.5);
    EXPECT_EQ(record.gain, 1.0);  // a whole number is a valid Double
    EXPECT_EQ(encode(record),
              R"({"gain":1.0,"count":2,"on":true,"label":"x","colour":"blue",)"
              R"("id":"00000000-0000-0000-0000-000000000000","when":0.0,"byIndex":{},"colours":[],"items":[],)"
              R"("withDefault":7.5})");
    // An optional key present with a value of the wrong kind still fails.
    json["accent"] = "Red";
    EXPECT_EQ(decodeFailure(json), "accent: unknown word \"Red\"");
}

TEST(Record, DefaultedFieldsKeepTheDefaultOnlyWhenMissingOrNull) {
    Json json = minimalJson();
    json["withDefault"] = nullptr;
    EXPECT_EQ(fromJson<TestRecord>(json).withDefault, 7.5);
    json["withDefault"] = 2;
    EXPECT_EQ(fromJson<TestRecord>(json).withDefault, 2.0);
    json["withDefault"] = true;
    EXPECT_EQ(decodeFailure(json), "withDefault: expected a number, found a boolean");
}

TEST(Record, WritesEveryValueFormAsStored) {
    TestRecord record;
    record.gain = -0.5;
    record.count = -3;
    record.label = "a/b";
    record.colour = TestColour::greenBlue;
    record.accent = TestColour::blue;
    record.id = *Uuid::parse("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");
    record.when = Date{-1.25};
    record.location = QUrl::fromLocalFile("/tmp/My Song.wav");
    record.data = QByteArray("\x00\x01\x02\xff", 4);
    record.byIndex = {{10, 1.0}, {-3, 2.0}, {1, 3.0}};
    record.colours = {TestColour::blue, TestColour::red};
    record.items = {TestItem{"i", 0.25}};
    record.extra = TestItem{"e", 2.0};
    EXPECT_EQ(encode(record),
              R"({"gain":-0.5,"count":-3,"on":false,"label":"a\/b","colour":"greenBlue","accent":"blue",)"
              R"("id":"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9","when":-1.25,)"
              R"("location":"file:\/\/\/tmp\/My%20Song.wav","data":"AAEC\/w==",)"
              R"("byIndex":{"-3":2.0,"1":3.0,"10":1.0},"colours":["red","blue"],)"
              R"("items":[{"name":"i","value":0.25}],"extra":{"name":"e","value":2.0},"withDefault":7.5})");
    EXPECT_EQ(decode<TestRecord>(encode(record)), record);
}

TEST(Record, ARecordHoldingANonFiniteNumberAnywhereRefusesToEncode) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double INF = std::numeric_limits<double>::infinity();
    const auto refuses = [](void (*change)(TestRecord&)) {
        TestRecord record;
        change(record);
        try {
            encode(record);
        } catch (const EncodeError&) {
            return true;
        }
        return false;
    };
    EXPECT_TRUE(refuses([](TestRecord& r) { r.gain = NaN; }));
    EXPECT_TRUE(refuses([](TestRecord& r) { r.when = Date{INF}; }));
    EXPECT_TRUE(refuses([](TestRecord& r) { r.byIndex[4] = -INF; }));
    EXPECT_TRUE(refuses([](TestRecord& r) { r.items = {TestItem{"a", 1.0}, TestItem{"b", NaN}}; }));
    EXPECT_TRUE(refuses([](TestRecord& r) { r.extra = TestItem{"e", NaN}; }));
    EXPECT_TRUE(refuses([](TestRecord& r) { r.label = "\xff"; }));
    EXPECT_FALSE(refuses([](TestRecord& r) { r.gain = std::numeric_limits<double>::max(); }));
}

TEST(Record, RejectsBadValueTexts) {
    const std::pair<const char*, Json> cases[] = {
        {"location", "song.wav"},  // relative
        {"location", ""},
        {"data", "@@@@"},
        {"id", "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F"},   // 35 characters
        {"id", "0A1B2C3D-4E5F-6071-8293_A4B5C6D7E8F9"},  // wrong separator
        {"id", "0A1B2C3D4-E5F-6071-8293-A4B5C6D7E8F9"},  // hyphen out of place
        {"id", "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FG"},  // not hexadecimal
    };
    for (const auto& [key, value] : cases) {
        Json json = minimalJson();
        json[key] = value;
        EXPECT_THROW(fromJson<TestRecord>(json), DecodeError) << key << " " << value.dump();
    }
}

TEST(Record, ReadsLowerCaseUuidsAndSetsWithRepeats) {
    Json json = minimalJson();
    json["id"] = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";
    json["colours"] = Json::array({"blue", "red", "blue"});
    const TestRecord record = fromJson<TestRecord>(json);
    EXPECT_EQ(record.id.text(), "0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9");
    EXPECT_EQ(record.colours, (std::set<TestColour>{TestColour::red, TestColour::blue}));
}

TEST(Record, KeyListFollowsTheDeclaration) {
    const std::vector<std::string_view> keys = recordKeys<TestRecord>();
    const std::vector<std::string_view> expected = {"gain", "count", "on",      "label",   "colour",
                                                    "accent", "id",  "when",    "location", "data",
                                                    "byIndex", "colours", "items", "extra", "withDefault"};
    EXPECT_EQ(keys, expected);
}

TEST(Record, AKeyOrderPutsItsKeysFirstAndTheUnlistedFieldsAfter) {
    const std::vector<std::string_view> expected = {"d", "b", "a", "c"};
    EXPECT_EQ(recordKeys<TestReordered>(), expected);
    TestReordered record;
    record.a = 1.5;
    record.b = "x";
    record.c = 7;
    record.d = true;
    EXPECT_EQ(toJson(record).dump(), R"({"d":true,"b":"x","a":1.5,"c":7})");
    EXPECT_EQ(fromJson<TestReordered>(parseJson(R"({"a":1.5,"b":"x","c":7,"d":true})")), record);
}

TEST(Record, EqualityComparesNumbersNumerically) {
    TestRecord a;
    TestRecord b;
    a.gain = 0.0;
    b.gain = -0.0;
    EXPECT_EQ(a, b);
    a.gain = std::numeric_limits<double>::quiet_NaN();
    b.gain = a.gain;
    EXPECT_NE(a, b);
    a = b = TestRecord{};
    b.extra = TestItem{};
    EXPECT_NE(a, b);  // absent equals only absent
}

TEST(Record, RandomUuidsAreVersionFourAndDistinct) {
    const Uuid a = Uuid::random();
    const Uuid b = Uuid::random();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.text()[14], '4');
    EXPECT_EQ(Uuid::parse(a.text()), a);
}

TEST(EnumWords, WordsAreExactAndCaseSensitive) {
    EXPECT_EQ(word(TestColour::greenBlue), "greenBlue");
    EXPECT_EQ(fromWord<TestColour>("greenBlue"), TestColour::greenBlue);
    EXPECT_FALSE(fromWord<TestColour>("GreenBlue"));
    EXPECT_FALSE(fromWord<TestColour>("greenblue"));
    EXPECT_FALSE(fromWord<TestColour>(" greenBlue"));
    EXPECT_FALSE(fromWord<TestColour>(""));
    const auto cases = allCases<TestColour>();
    ASSERT_EQ(cases.size(), 3u);
    EXPECT_EQ(cases[0], TestColour::red);
    EXPECT_EQ(cases[2], TestColour::blue);
}

}  // namespace
}  // namespace velmar::model
