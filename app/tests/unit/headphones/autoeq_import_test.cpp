// AutoEq ParametricEQ texts into profiles, and the import's reading of the file.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "unit/comma_locale.h"
#include "headphones/headphone_profile.h"

namespace velmar::headphones {
namespace autoeq_import_test {

using Band = HeadphoneProfile::Band;

std::string filter(const std::string& body) { return "Filter 1: ON " + body + "\n"; }

// The bands of a text that holds one preamp line and `body` as its only filter line.
std::vector<Band> bandsOf(const std::string& body) {
    try {
        return parseAutoEq("Preamp: -6.0 dB\n" + filter(body), "X").profile.bands;
    } catch (const ImportError&) {
        return {};
    }
}

TEST(AutoEqImport, FirstNumberTable) {
    struct Case {
        const char* text;
        std::optional<double> number;
    };
    const Case cases[] = {
        {"-6.2 dB", -6.2}, {"12-5", 12.0},     {"--3", std::nullopt}, {"x 7 y", 7.0},
        {"1.2.3", std::nullopt}, {"-", std::nullopt}, {"", std::nullopt},   {"Hz", std::nullopt},
        {".5", 0.5},      {"1e5", 1.0},
    };
    for (const Case& c : cases) EXPECT_EQ(firstNumber(c.text), c.number) << c.text;
}

TEST(AutoEqImport, FilterLineAcceptanceTable) {
    struct Case {
        const char* body;
        bool accepted;
    };
    const Case cases[] = {
        {"PK Fc 1000 Hz Gain -3.0 dB Q 1.41", true},
        {"PK Fc 10 Hz Gain -3.0 dB Q 1", false},
        {"PK Fc 10.5 Hz Gain -3.0 dB Q 1", true},
        {"PK Fc 22000 Hz Gain -3.0 dB Q 1", false},
        {"PK Fc 21999 Hz Gain -3.0 dB Q 1", true},
        {"PK Fc 1000 Hz Gain 24 dB Q 1", true},
        {"PK Fc 1000 Hz Gain -24 dB Q 1", true},
        {"PK Fc 1000 Hz Gain 24.5 dB Q 1", false},
        {"PK Fc 1000 Hz Gain -3 dB Q 0.05", false},
        {"PK Fc 1000 Hz Gain -3 dB Q 30", true},
        {"PK Fc 1000 Hz Gain -3 dB Q 30.5", false},
        {"PK Gain -3 dB Q 1", false},           // no frequency
        {"PK Fc 1000 Hz Q 1", false},           // no gain
        {"XX Fc 1000 Hz Gain -3 dB Q 1", false},  // no type
        {"Fc 1000 Hz Gain -3 dB Q 1 PK", false},  // the type token is the last word
    };
    for (const Case& c : cases) EXPECT_EQ(bandsOf(c.body).size(), c.accepted ? 1u : 0u) << c.body;
}

TEST(AutoEqImport, TypesQAndLetterCase) {
    EXPECT_EQ(bandsOf("LSC Fc 105 Hz Gain 2 dB Q 0.7"), (std::vector<Band>{{EQBandType::lowShelf, 105, 2, 0.7}}));
    EXPECT_EQ(bandsOf("LS Fc 105 Hz Gain 2 dB"), (std::vector<Band>{{EQBandType::lowShelf, 105, 2, 0.70710678}}));
    EXPECT_EQ(bandsOf("HSC Fc 9000 Hz Gain -1 dB Q 0.7"), (std::vector<Band>{{EQBandType::highShelf, 9000, -1, 0.7}}));
    const AutoEqParse lower = parseAutoEq("preamp: -4.5 db\nfilter 1: on pk fc 500 hz gain -2 db q 2\n", "x");
    EXPECT_EQ(lower.profile.bands, (std::vector<Band>{{EQBandType::bell, 500, -2, 2}}));
    EXPECT_EQ(lower.profile.preampDB, -4.5);
    // Switched off.
    EXPECT_THROW(parseAutoEq("Filter 1: OFF PK Fc 500 Hz Gain -2 dB Q 2\n", "x"), ImportError);
}

TEST(AutoEqImport, FailuresAndTheirTexts) {
    try {
        parseAutoEq("Preamp: -6.0 dB\n", "Only Preamp");
        FAIL();
    } catch (const ImportError& error) {
        EXPECT_EQ(error.kind(), ImportError::Kind::noBands);
        EXPECT_EQ(error.errorDescription(), "No filter lines were found in that file.");
    }
    EXPECT_STREQ(ImportError(ImportError::Kind::unreadable).what(), "That file is not an AutoEq ParametricEQ export.");
}

TEST(AutoEqImport, MoreThanTwelveKeepsTheLargestInFrequencyOrder) {
    // 15 filters, frequencies falling through the file, |gain| 1..15 dB.
    std::string text = "Preamp: -7 dB\n";
    for (int i = 1; i <= 15; ++i) {
        text += "Filter " + std::to_string(i) + ": ON PK Fc " + std::to_string(16000 - 1000 * i) + " Hz Gain " +
                (i % 2 ? "-" : "") + std::to_string(i) + " dB Q 1\n";
    }
    const AutoEqParse parse = parseAutoEq(text, "Many");
    ASSERT_TRUE(parse.notice.has_value());
    EXPECT_EQ(parse.notice->kind(), ImportError::Kind::tooManyBands);
    EXPECT_EQ(parse.notice->errorDescription(),
              "That profile has 15 filters; Velmar applies 12. The largest corrections were kept.");
    ASSERT_EQ(parse.profile.bands.size(), 12u);
    // Kept: filters 4..15 (1000 .. 12000 Hz), ascending.
    for (int k = 0; k < 12; ++k) {
        const int i = 15 - k;
        EXPECT_EQ(parse.profile.bands[k].frequency, 16000 - 1000 * i);
        EXPECT_EQ(std::abs(parse.profile.bands[k].gainDB), i);
    }
}

// The twelve largest corrections of a file whose big filters are scattered over the spectrum come out
// lowest frequency first; at the cut, equal magnitudes keep their file order.
TEST(AutoEqImport, TheTwelveKeptAreReorderedByFrequency) {
    struct Filter {
        int hz;
        double gain;
    };
    struct Case {
        const char* name;
        std::vector<Filter> filters;
        std::vector<int> keptHz;
    };
    const Case cases[] = {
        {"the smallest of 13 dropped",
         {{100, -3}, {8000, 9}, {250, -12}, {4000, 1}, {60, 7}, {12000, -5}, {500, 11}, {2000, -2}, {30, 6},
          {16000, 4}, {1000, -10}, {6000, 8}, {150, 2.5}},
         {30, 60, 100, 150, 250, 500, 1000, 2000, 6000, 8000, 12000, 16000}},
        // Three filters of 2 dB for the last two places: the two earliest in the file stay.
        {"a tie at the cut",
         {{100, -3}, {8000, 9}, {250, -12}, {4000, -2}, {60, 7}, {12000, -5}, {500, 11}, {2000, 2}, {30, 6},
          {16000, 4}, {1000, -10}, {6000, 8}, {150, -2}},
         {30, 60, 100, 250, 500, 1000, 2000, 4000, 6000, 8000, 12000, 16000}},
    };
    for (const Case& c : cases) {
        std::string text = "Preamp: -13 dB\n";
        for (size_t i = 0; i < c.filters.size(); ++i) {
            char line[96];
            std::snprintf(line, sizeof line, "Filter %zu: ON PK Fc %d Hz Gain %.1f dB Q 1\n", i + 1, c.filters[i].hz,
                          c.filters[i].gain);
            text += line;
        }
        const AutoEqParse parse = parseAutoEq(text, "Scattered");
        ASSERT_TRUE(parse.notice.has_value()) << c.name;
        EXPECT_EQ(parse.notice->errorDescription(),
                  "That profile has 13 filters; Velmar applies 12. The largest corrections were kept.");
        std::vector<int> kept;
        for (const Band& band : parse.profile.bands) kept.push_back(int(band.frequency));
        EXPECT_EQ(kept, c.keptHz) << c.name;
        for (const Band& band : parse.profile.bands) {
            const auto source = std::find_if(c.filters.begin(), c.filters.end(),
                                             [&](const Filter& f) { return f.hz == int(band.frequency); });
            ASSERT_NE(source, c.filters.end());
            EXPECT_EQ(band.gainDB, source->gain) << c.name << " " << source->hz;
        }
    }
}

TEST(AutoEqImport, TwelveOrFewerKeepFileOrder) {
    const AutoEqParse parse = parseAutoEq(filter("PK Fc 5000 Hz Gain -1 dB Q 1") + filter("PK Fc 200 Hz Gain -2 dB Q 1") +
                                              filter("PK Fc 9000 Hz Gain -3 dB Q 1"),
                                          "Few");
    EXPECT_FALSE(parse.notice.has_value());
    ASSERT_EQ(parse.profile.bands.size(), 3u);
    EXPECT_EQ(parse.profile.bands[0].frequency, 5000);
    EXPECT_EQ(parse.profile.bands[1].frequency, 200);
}

TEST(AutoEqImport, PreampLinesNameIdAndLineBreaks) {
    const std::string lines[] = {"Preamp: -3 dB", "Preamp: -5.5 dB", "Preamp: none", "Filter 1: ON PK Fc 1000 Hz Gain -2 dB Q 1"};
    for (const char* breakText : {"\n", "\r\n", "\r", "\v", "\f", "\xC2\x85", "\xE2\x80\xA8", "\xE2\x80\xA9"}) {
        std::string text;
        for (const std::string& line : lines) text += "  " + line + "\t" + breakText + breakText;
        const AutoEqParse parse = parseAutoEq(text, "Sennheiser HD");
        EXPECT_EQ(parse.profile.preampDB, -5.5) << "the later preamp with a number wins";
        EXPECT_EQ(parse.profile.bands.size(), 1u);
        EXPECT_EQ(parse.profile.id, "autoeq-sennheiser-hd");
        EXPECT_EQ(parse.profile.name, "Sennheiser HD");
        EXPECT_EQ(parse.profile.source, ProfileSource::autoEq);
        EXPECT_TRUE(parse.profile.measurementSource.empty());
    }
    EXPECT_EQ(parseAutoEq(filter("PK Fc 1000 Hz Gain -2 dB Q 1"), "x").profile.preampDB, 0.0);
}

TEST(AutoEqImport, ImportGivesItsOwnIdAndChecksValidity) {
    const AutoEqParse parse = importAutoEqText("Preamp: -4 dB\n" + filter("PK Fc 1000 Hz Gain -2 dB Q 1"), "My Phones");
    EXPECT_TRUE(std::regex_match(parse.profile.id,
                                 std::regex("imported-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")))
        << parse.profile.id;
    EXPECT_EQ(parse.profile.measurementSource, "Imported AutoEq");
    EXPECT_EQ(parse.profile.measurementRig, "User-supplied profile");
    EXPECT_TRUE(parse.profile.isValidForMonitoring());
    // A preamp of -60 dB parses but is refused; so is an empty name.
    EXPECT_EQ(parseAutoEq("Preamp: -60 dB\n" + filter("PK Fc 1000 Hz Gain -2 dB Q 1"), "x").profile.preampDB, -60.0);
    for (const auto& [text, name] : {std::pair<std::string, std::string>{"Preamp: -60 dB\n" + filter("PK Fc 1000 Hz Gain -2 dB Q 1"), "x"},
                                     {filter("PK Fc 1000 Hz Gain -2 dB Q 1"), ""}}) {
        try {
            importAutoEqText(text, name);
            FAIL() << name;
        } catch (const ImportError& error) {
            EXPECT_EQ(error.kind(), ImportError::Kind::unreadable);
        }
    }
    EXPECT_THROW(importAutoEqText("Preamp: -1 dB\nCaf\xe9\n" + filter("PK Fc 1000 Hz Gain -2 dB Q 1"), "x"),
                 ImportFileError);
}

TEST(AutoEqImport, SameUnderACommaDecimalLocale) {
    test::CommaLocale locale;
    if (!locale.active()) GTEST_SKIP() << "no comma-decimal locale could be set";
    const AutoEqParse parse = parseAutoEq("Preamp: -6.5 dB\n" + filter("PK Fc 1000.5 Hz Gain -2.25 dB Q 1.41"), "x");
    EXPECT_EQ(parse.profile.preampDB, -6.5);
    EXPECT_EQ(parse.profile.bands, (std::vector<Band>{{EQBandType::bell, 1000.5, -2.25, 1.41}}));
    EXPECT_EQ(firstNumber("-6,5"), -6.0);
}

class AutoEqFile : public ::testing::Test {
protected:
    std::string write(const QString& name, const QByteArray& bytes) {
        QFile file(dir_.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName().toStdString();
    }
    QTemporaryDir dir_;
};

TEST_F(AutoEqFile, ReadsAtMost256KiBOfARegularFile) {
    const QByteArray body = "Preamp: -4 dB\nFilter 1: ON PK Fc 1000 Hz Gain -2 dB Q 1\n";
    // Exactly the limit: padded with blank lines.
    const std::string atLimit = write("At Limit.txt", body + QByteArray(262144 - body.size(), '\n'));
    const AutoEqParse parse = importAutoEqFile(atLimit);
    EXPECT_EQ(parse.profile.name, "At Limit");
    EXPECT_EQ(parse.profile.bands.size(), 1u);

    const std::string over = write("Over.txt", body + QByteArray(262145 - body.size(), '\n'));
    const std::string latin1 = write("Latin.txt", "Preamp: -4 dB\n# Caf\xe9\n" + body);
    const std::string link = dir_.filePath("Link.txt").toStdString();
    ASSERT_EQ(::symlink(atLimit.c_str(), link.c_str()), 0);
    for (const std::string& path : {over, latin1, link, dir_.path().toStdString(), dir_.filePath("none.txt").toStdString()}) {
        try {
            importAutoEqFile(path);
            FAIL() << path;
        } catch (const ImportFileError& error) {
            EXPECT_STREQ(error.what(), "Choose a regular AutoEq text file smaller than 256 KB.");
        }
    }
}

}  // namespace autoeq_import_test
}  // namespace velmar::headphones
