// The cleaning rule every stored list of listening notes passes through: only the first 500 notes
// are looked at, bad times and repeated ids are dropped among them, texts are cut to 500
// user-perceived characters without splitting one, and the kept notes are sorted by time.
#include "model/documents/listening_note.h"

#include <QString>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velmar::model {
namespace listening_note_test {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

ListeningNote note(double seconds, const std::string& text = "note", bool resolved = false) {
    return ListeningNote{Uuid::random(), seconds, text, resolved};
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(ListeningNoteSanitized, OnlyTheFirst500AreLookedAtThenTheInvalidOnesDroppedAndTheRestSortedByTime) {
    std::vector<ListeningNote> saved;
    for (int i = 0; i < 600; ++i) saved.push_back(note(600.0 - i, std::to_string(i)));
    // Two bad times among the first 500: they are dropped, and no note from beyond 500 fills in.
    saved[10].seconds = NaN;
    saved[20].seconds = -1.0;
    const auto kept = ListeningNote::sanitized(saved);
    ASSERT_EQ(kept.size(), 498u);
    for (size_t i = 0; i + 1 < kept.size(); ++i) EXPECT_LT(kept[i].seconds, kept[i + 1].seconds);
    // Ascending times: the last of the first 500 (index 499, at 101 s) comes first.
    EXPECT_EQ(kept.front().text, "499");
    EXPECT_DOUBLE_EQ(kept.front().seconds, 101.0);
    EXPECT_EQ(kept.back().text, "0");
    for (const ListeningNote& n : kept) {
        EXPECT_LT(std::stoi(n.text), 500);
        EXPECT_NE(n.text, "10");
        EXPECT_NE(n.text, "20");
    }
}

TEST(ListeningNoteSanitized, TimesOutsideZeroToSevenDaysAreDropped) {
    struct Case {
        double seconds;
        bool kept;
    };
    const Case cases[] = {{-1.0, false},    {-1e-9, false},    {0.0, true},   {-0.0, true}, {604800.0, true},
                          {604800.5, false}, {604801.0, false}, {INF, false},  {-INF, false}, {NaN, false},
                          {100.0, true}};
    for (const Case& c : cases) {
        const auto kept = ListeningNote::sanitized({note(c.seconds)});
        EXPECT_EQ(kept.size(), c.kept ? 1u : 0u) << c.seconds;
    }
}

TEST(ListeningNoteSanitized, ARepeatedIdKeepsTheFirstUnlessThatOnesTimeIsInvalid) {
    ListeningNote first = note(5.0, "first");
    ListeningNote second = first;
    second.seconds = 1.0;
    second.text = "second";
    auto kept = ListeningNote::sanitized({first, second});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].text, "first");

    first.seconds = INF;
    kept = ListeningNote::sanitized({first, second});
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].text, "second");
}

TEST(ListeningNoteSanitized, TextsAreCutTo500CharactersNeverSplittingOne) {
    struct Case {
        const char* name;
        std::string piece;  // one user-perceived character
        int count;
        int keptCount;
    };
    const Case cases[] = {
        {"letters", "a", 600, 500},
        {"exactly the limit", "a", 500, 500},
        // An emoji with its skin-tone modifier: two code points, four UTF-16 units, one character.
        {"emoji", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 500, 500},
        {"emoji beyond the limit", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 501, 500},
        // A letter with a combining accent: two code points, one character.
        {"combining marks", "e\xCC\x81", 600, 500},
    };
    for (const Case& c : cases) {
        const auto kept = ListeningNote::sanitized({note(1.0, repeated(c.piece, c.count))});
        ASSERT_EQ(kept.size(), 1u) << c.name;
        EXPECT_EQ(kept[0].text, repeated(c.piece, c.keptCount)) << c.name;
    }
}

TEST(ListeningNoteSanitized, EqualTimesKeepTheirOrderAndTheResolvedFlagIsLeftAlone) {
    const ListeningNote a = note(3.0, "a", true);
    const ListeningNote b = note(1.0, "b", false);
    const ListeningNote c = note(3.0, "c", false);
    const auto kept = ListeningNote::sanitized({a, b, c});
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0], b);
    EXPECT_EQ(kept[1], a);
    EXPECT_EQ(kept[2], c);
}

}  // namespace listening_note_test
}  // namespace velmar::model
