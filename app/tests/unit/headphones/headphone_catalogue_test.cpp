// The AutoEq catalogue rows and the profile search.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#include "unit/comma_locale.h"
#include "headphones/headphone_profile.h"

namespace velmar::headphones {
namespace catalogue_test {

using Band = HeadphoneProfile::Band;

std::string fixture(const char* name) {
    std::ifstream file(std::string(VELMAR_APP_TEST_DATA) + "/headphones/" + name, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

std::vector<std::string> names(const std::vector<HeadphoneProfile>& profiles) {
    std::vector<std::string> out;
    for (const HeadphoneProfile& p : profiles) out.push_back(p.name);
    return out;
}

TEST(HeadphoneCatalogue, EdgeRowsOfTheFixture) {
    const std::vector<HeadphoneProfile> profiles = parseHeadphoneCatalogue(fixture("catalogue_edges.tsv"));
    // The header, four and six fields, an empty band list and only unreadable entries are skipped.
    EXPECT_EQ(names(profiles), (std::vector<std::string>{"Two Bands", "Mixed Entries", "Fourteen", "Capital In-Ear",
                                                         "Both", "Bud", "Twin", "Twin", "Carriage Return"}));
    ASSERT_EQ(profiles.size(), 9u);
    const HeadphoneProfile& two = profiles[0];
    EXPECT_EQ(two.id, "aeq:Lab A:over-ear:Two Bands");
    EXPECT_EQ(two.measurementSource, "Lab A");
    EXPECT_EQ(two.measurementRig, "over-ear");
    EXPECT_EQ(two.source, ProfileSource::autoEq);
    EXPECT_EQ(two.preampDB, -6.5);
    EXPECT_EQ(two.bands, (std::vector<Band>{{EQBandType::bell, 1000, 2, 1}, {EQBandType::lowShelf, 100, 3, 0.7}}));
    // A lower-case letter, a space before the letter and a space before the gain give no band;
    // empty parts between the commas are skipped.
    EXPECT_EQ(profiles[1].bands,
              (std::vector<Band>{{EQBandType::bell, 3300, -3.0, 2.2}, {EQBandType::highShelf, 8000, -2, 0.7}}));
    EXPECT_EQ(profiles[1].preampDB, 0.0);  // "abc"
    ASSERT_EQ(profiles[2].bands.size(), 12u);
    EXPECT_EQ(profiles[2].bands.back().frequency, 1200.0);
    EXPECT_EQ(profiles[3].preampDB, 0.0);  // empty
    EXPECT_EQ(profiles[3].formFactor, FormFactor::overEar);  // "In-Ear": the test is case-sensitive
    EXPECT_EQ(profiles[4].formFactor, FormFactor::inEar);    // in-ear before earbud
    EXPECT_EQ(profiles[5].formFactor, FormFactor::earbud);
    EXPECT_EQ(profiles[6].id, profiles[7].id);
    EXPECT_NE(profiles[6].preampDB, profiles[7].preampDB);
    // A carriage return before the line feed is not part of the band list; a plus sign reads.
    EXPECT_EQ(profiles[8].bands.size(), 1u);
    EXPECT_EQ(profiles[8].preampDB, 1.5);
}

TEST(HeadphoneCatalogue, NumbersReadTheSameUnderACommaDecimalLocale) {
    test::CommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no comma-decimal locale could be set";
    const std::vector<HeadphoneProfile> profiles = parseHeadphoneCatalogue(fixture("catalogue_edges.tsv"));
    ASSERT_EQ(profiles.size(), 9u);
    EXPECT_EQ(profiles[0].preampDB, -6.5);
    EXPECT_EQ(profiles[0].bands[1].q, 0.7);
}

TEST(HeadphoneCatalogue, LoadsFromTheFirstRootThatHoldsIt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.filePath("share");
    ASSERT_TRUE(QDir().mkpath(root + "/Resources/AutoEq"));
    QFile file(root + "/Resources/AutoEq/catalogue.tsv");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Only\tLab\tearbud\t-1\tP,1000,-2,1\n");
    file.close();
    const std::vector<HeadphoneProfile> profiles =
        loadHeadphoneCatalogue({dir.filePath("missing").toStdString(), root.toStdString()});
    EXPECT_EQ(names(profiles), std::vector<std::string>{"Only"});
    // Missing everywhere: empty and silent.
    EXPECT_TRUE(loadHeadphoneCatalogue({dir.filePath("missing").toStdString()}).empty());
    EXPECT_TRUE(loadHeadphoneCatalogue({}).empty());
    // Not UTF-8: empty.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Caf\xe9\tLab\tearbud\t-1\tP,1000,-2,1\n");
    file.close();
    EXPECT_TRUE(loadHeadphoneCatalogue({root.toStdString()}).empty());
}

TEST(HeadphoneCatalogue, TheShippedShapesAreNineValidGenericRows) {
    const std::vector<HeadphoneProfile> profiles =
        loadHeadphoneCatalogue({std::string(VELMAR_APP_TEST_DATA) + "/../../resources"});
    ASSERT_EQ(profiles.size(), 9u);
    int perFormFactor[3] = {0, 0, 0};
    for (const HeadphoneProfile& p : profiles) {
        EXPECT_TRUE(p.isValidForMonitoring()) << p.name;
        EXPECT_EQ(p.measurementSource, "Velmar generic shape (not measured)");
        EXPECT_EQ(p.name.rfind("Generic ", 0), 0u) << p.name;
        // Each shape leaves room for its own largest boost.
        EXPECT_LE(p.preampDB, p.safePreampDB() + 1e-9) << p.name;
        ++perFormFactor[static_cast<int>(p.formFactor)];
    }
    EXPECT_EQ(profiles[0].name, "Generic Over-ear closed");
    EXPECT_EQ(perFormFactor[0], 3);
    EXPECT_EQ(perFormFactor[1], 3);
    EXPECT_EQ(perFormFactor[2], 3);
}

HeadphoneProfile entry(const char* name, const char* source, FormFactor formFactor = FormFactor::overEar) {
    HeadphoneProfile p;
    p.id = std::string("aeq:") + source + "::" + name;
    p.name = name;
    p.measurementSource = source;
    p.source = ProfileSource::autoEq;
    p.formFactor = formFactor;
    p.bands = {{EQBandType::bell, 1000, -1, 1}};
    return p;
}

TEST(HeadphoneSearch, RanksThenShorterNameThenCatalogueOrder) {
    const std::vector<HeadphoneProfile> pool = {
        entry("Beyer DT 770", "lab"),
        entry("HD Big 6", "lab"),           // both words, apart: rank 2
        entry("Sennheiser HD 600", "lab"),  // the whole query later in the name: rank 1
        entry("HD 600", "lab"),             // begins with the query: rank 0
        entry("6 then HD", "lab"),          // other order: rank 2
        entry("HD Prime", "6moons"),        // one word in the source: rank 2
        entry("HD 650", "lab", FormFactor::inEar),
        entry("HD 60", "lab"),
    };
    const std::vector<std::string> expected = {"HD 60", "HD 600", "HD 650", "Sennheiser HD 600",
                                               "HD Big 6", "HD Prime", "6 then HD"};
    EXPECT_EQ(names(searchHeadphoneProfiles(pool, "hd 6", std::nullopt, 400)), expected);
    EXPECT_EQ(names(searchHeadphoneProfiles(pool, "  HD 6 ", std::nullopt, 400)), expected);
    EXPECT_EQ(names(searchHeadphoneProfiles(pool, "\tHD 6\u00a0", std::nullopt, 400)), expected);
    EXPECT_EQ(names(searchHeadphoneProfiles(pool, "hd 6", std::nullopt, 2)),
              (std::vector<std::string>{"HD 60", "HD 600"}));
    EXPECT_EQ(names(searchHeadphoneProfiles(pool, "hd 6", FormFactor::inEar, 400)),
              std::vector<std::string>{"HD 650"});
    EXPECT_TRUE(searchHeadphoneProfiles(pool, "hd 6", std::nullopt, 0).empty());
    EXPECT_TRUE(searchHeadphoneProfiles(pool, "grado", std::nullopt, 400).empty());
}

// Rank 0 reads the name and the measurement source as one text: a query that runs from the end of
// the name into the source begins that text, so it ranks 0 before a shorter name of rank 2.
TEST(HeadphoneSearch, AQueryRunningFromTheNameIntoTheSourceRanksFirst) {
    const std::vector<HeadphoneProfile> pool = {
        entry("Oratory 6", "crinacle"),        // both words, apart (name and source): rank 2
        entry("Crinacle 6 Pro", "lab"),        // no "oratory" anywhere: no match
        entry("HD 6 Oratory Edition", "lab"),  // the whole query inside the name, not its start: rank 1
        entry("Zen 6", "oratory"),             // both words, but the joined text begins "zen": rank 2
        entry("6", "oratory1990"),             // "6 oratory1990" begins with "6 oratory": rank 0
    };
    EXPECT_EQ(names(searchHeadphoneProfiles(pool, "6 oratory", std::nullopt, 10)),
              (std::vector<std::string>{"6", "HD 6 Oratory Edition", "Zen 6", "Oratory 6"}));
    // One character more than the name and the blank: still the start of the joined text.
    EXPECT_EQ(names(searchHeadphoneProfiles(pool, "6 o", std::nullopt, 1)), std::vector<std::string>{"6"});
}

TEST(HeadphoneSearch, EqualLengthsKeepCatalogueOrderCountingPerceivedCharacters) {
    // "Cafe\u0301 X" has more code units but as many characters as "Cafes X".
    const std::vector<HeadphoneProfile> pool = {entry("Cafe\xCC\x81 X", "lab"), entry("Cafes X", "lab"),
                                                entry("Caf X", "lab")};
    EXPECT_EQ(names(searchHeadphoneProfiles(pool, "caf", std::nullopt, 10)),
              (std::vector<std::string>{"Caf X", "Cafe\xCC\x81 X", "Cafes X"}));
}

TEST(HeadphoneSearch, EmptyQueryListsThePoolInOrder) {
    const std::vector<HeadphoneProfile> pool = {entry("A", "lab", FormFactor::earbud), entry("B", "lab"),
                                                entry("C", "lab", FormFactor::earbud), entry("D", "lab", FormFactor::earbud)};
    EXPECT_EQ(names(searchHeadphoneProfiles(pool, "   ", FormFactor::earbud, 2)), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(names(searchHeadphoneProfiles(pool, "", std::nullopt, 10)),
              (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_TRUE(searchHeadphoneProfiles(pool, "", std::nullopt, 0).empty());
}

}  // namespace catalogue_test
}  // namespace velmar::headphones
