// The album plan: delivery loudness per mode, the release warnings, the automatic anchor, the
// cohesion target and the tone EQ median and blend, context compatibility, the genre profile,
// each song's Smart request and its pull toward the album, and the model writing a plan back
// into its queue. Every rule is a pure function here; no display, no engine, no render.
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/album/album_plan.h"
#include "document/album/album_processor.h"
#include "document/app_model.h"
#include "model/processing/eq_export_json.h"
#include "model/processing/saturator_band_settings.h"
#include "model/records/json_io.h"
#include "scheduling/manual_scheduler.h"
#include "settings/style_tables.h"
#include "smart/adaptive_eq.h"
#include "support/offline_model.h"

namespace album_plan_test {

using namespace velmar;
using bridge::MasterRenderRequest;
using document::AlbumAnalysisSnapshot;
using document::AlbumTrack;
using model::AlbumLoudnessMode;
using model::AlbumProcessingMode;
using model::MusicGenreFamily;
namespace plan = document::albumplan;

model::Analysis measured(double lufs, double crest = 10.0, double correlation = 0.5, double truePeak = -1.0,
                         double duration = 180.0) {
    model::Analysis a;
    a.sampleRate = 48000;
    a.channels = 2;
    a.durationSec = duration;
    a.lufs = lufs;
    a.crestFactorDB = crest;
    a.correlation = correlation;
    a.truePeakDB = truePeak;
    a.samplePeakDB = truePeak;
    return a;
}

// A queue of songs "/music/<n>.wav" at the given loudness values, each analysed.
struct Queue {
    std::vector<AlbumTrack> tracks;
    std::map<model::Uuid, AlbumAnalysisSnapshot> cache;

    explicit Queue(const std::vector<double>& lufs) {
        for (std::size_t i = 0; i < lufs.size(); ++i) {
            AlbumTrack t;
            t.id = model::Uuid::random();
            t.url = "/music/" + std::to_string(i + 1) + ".wav";
            t.title = std::to_string(i + 1);
            tracks.push_back(t);
            cache[t.id] = AlbumAnalysisSnapshot{measured(lufs[i]), "{\"lufs\":" + std::to_string(lufs[i]) + "}"};
        }
    }
    std::vector<plan::AlbumAnalysedTrack> pairs() const { return plan::analysedTracks(tracks, cache); }
};

// A reader that must not be asked (the songs carry no music context).
const plan::AlbumContextReader kNoReader = [](const model::Analysis&) -> plan::AlbumTrackContext {
    ADD_FAILURE() << "asked for a context that no song has";
    return {};
};

// ---------------------------------------------------------------------------------------------
// Loudness plan

TEST(AlbumPlanTest, PlannedLoudnessFollowsTheModesTargetsAndCohesion) {
    struct Case {
        const char* name;
        AlbumLoudnessMode loudness;
        AlbumProcessingMode processing;
        double cohesion;
        std::string target;
        std::vector<double> sources;
        std::vector<double> planned;
        double plannedSpread;
        double sourceSpread;
    };
    const std::vector<Case> cases = {
        // R is the third quietest of four (-8); T is -9.
        {"relative per track", AlbumLoudnessMode::albumRelative, AlbumProcessingMode::smartPerTrack, 0.6, "cd",
         {-12, -10, -8, -6}, {-13, -11, -9, -7}, 6, 6},
        // F = 1 - 0.35 x 0.6 = 0.79: -4, -2, 0, 2 become -3.16, -1.58, 0, 1.58 (held to 1.5).
        {"relative cohesion 0.6", AlbumLoudnessMode::albumRelative, AlbumProcessingMode::smartAlbumCohesion, 0.6,
         "cd", {-12, -10, -8, -6}, {-12.16, -10.58, -9, -7.5}, 4.66, 6},
        {"per track", AlbumLoudnessMode::perTrack, AlbumProcessingMode::smartPerTrack, 0.6, "cd",
         {-12, -10, -8, -6}, {-9, -9, -9, -9}, 0, 6},
        {"per track, cohesion mode", AlbumLoudnessMode::perTrack, AlbumProcessingMode::smartAlbumCohesion, 0.6,
         "club", {-12, -6}, {-7, -7}, 0, 6},
        {"one song", AlbumLoudnessMode::albumRelative, AlbumProcessingMode::smartPerTrack, 0.6, "cd", {-11}, {-9},
         0, 0},
        // An unknown target plans around -14; of two songs R is the quieter.
        {"unknown target", AlbumLoudnessMode::albumRelative, AlbumProcessingMode::smartPerTrack, 0.6, "nowhere",
         {-12, -10}, {-14, -12}, 2, 2},
        {"streaming", AlbumLoudnessMode::perTrack, AlbumProcessingMode::currentSettings, 0.6, "streaming", {-20},
         {-14}, 0, 0},
        // Five songs: R is the fourth quietest (-11).
        {"five songs", AlbumLoudnessMode::albumRelative, AlbumProcessingMode::smartPerTrack, 0.6, "cd",
         {-14, -13, -12, -11, -10}, {-12, -11, -10, -9, -8}, 4, 4},
        // Below 0 the deviations are kept (F = 1) but still held to -9..+1.5: -12 -> -9, 2 -> 1.5.
        {"negative cohesion", AlbumLoudnessMode::albumRelative, AlbumProcessingMode::smartAlbumCohesion, -0.5, "cd",
         {-20, -10, -8, -6}, {-18, -11, -9, -7.5}, 10.5, 14},
        // Above 1 the pull stops at F = 0.65: -4, -2, 0, 2 become -2.6, -1.3, 0, 1.3.
        {"cohesion above 1", AlbumLoudnessMode::albumRelative, AlbumProcessingMode::smartAlbumCohesion, 1.5, "cd",
         {-12, -10, -8, -6}, {-11.6, -10.3, -9, -7.7}, 3.9, 6},
        // At exactly 1.5 LU above R the limit is not reached; the per-track mode has no limit.
        {"at the upper limit", AlbumLoudnessMode::albumRelative, AlbumProcessingMode::smartAlbumCohesion, 0.0, "cd",
         {-8, -8, -8, -6.5}, {-9, -9, -9, -7.5}, 1.5, 1.5},
        {"no limit per track", AlbumLoudnessMode::albumRelative, AlbumProcessingMode::smartPerTrack, 0.0, "cd",
         {-30, -8, -8, -4}, {-31, -9, -9, -5}, 26, 26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Queue q(c.sources);
        plan::AlbumPlanSettings settings;
        settings.loudness = c.loudness;
        settings.processing = c.processing;
        settings.cohesion = c.cohesion;
        settings.targetID = c.target;
        const plan::AlbumPlan p = plan::rebuildAlbumPlan(q.tracks, q.cache, settings, "/tmp/plan", kNoReader);
        ASSERT_TRUE(p.analysed);
        ASSERT_EQ(p.proposedLUFS.size(), c.planned.size());
        for (std::size_t i = 0; i < c.planned.size(); ++i) {
            EXPECT_NEAR(p.proposedLUFS.at(q.tracks[i].id), c.planned[i], 1e-9) << "song " << i + 1;
        }
        EXPECT_NEAR(p.plannedSpread, c.plannedSpread, 1e-9);
        EXPECT_NEAR(p.sourceSpread, c.sourceSpread, 1e-9);
        EXPECT_TRUE(p.preflightReady);
    }
}

TEST(AlbumPlanTest, RequestsRenderEachSongFromItsOwnAnalysisIntoAPlaceholder) {
    const Queue q({-12, -10});
    plan::AlbumPlanSettings settings;  // Smart per track, album-relative, "cd"
    const plan::AlbumPlan p = plan::rebuildAlbumPlan(q.tracks, q.cache, settings, "/tmp/plan", kNoReader);
    ASSERT_EQ(p.requests.size(), 2u);
    for (const AlbumTrack& t : q.tracks) {
        const MasterRenderRequest& r = p.requests.at(t.id);
        EXPECT_EQ(r.input, t.url);
        EXPECT_EQ(r.output, "/tmp/plan/velmar_album_plan_" + t.id.text() + ".wav");
        EXPECT_EQ(r.target, "cd");
        EXPECT_EQ(r.analysisJSON, q.cache.at(t.id).raw);
        EXPECT_DOUBLE_EQ(r.targetLUFSOverride, p.proposedLUFS.at(t.id));
    }
    EXPECT_DOUBLE_EQ(p.requests.at(q.tracks[0].id).targetLUFSOverride, -9.0);
    EXPECT_DOUBLE_EQ(p.requests.at(q.tracks[1].id).targetLUFSOverride, -7.0);
}

TEST(AlbumPlanTest, CurrentSettingsPlansNoRequestsButIsReadyAndAGapHoldsTheBatch) {
    Queue q({-12, -10, -8});
    plan::AlbumPlanSettings settings;
    settings.processing = AlbumProcessingMode::currentSettings;
    plan::AlbumPlan p = plan::rebuildAlbumPlan(q.tracks, q.cache, settings, "/tmp", kNoReader);
    EXPECT_TRUE(p.requests.empty());
    EXPECT_TRUE(p.preflightReady);

    // A song without an analysis takes no part and keeps the batch from starting.
    q.cache.erase(q.tracks[1].id);
    settings.processing = AlbumProcessingMode::smartPerTrack;
    p = plan::rebuildAlbumPlan(q.tracks, q.cache, settings, "/tmp", kNoReader);
    EXPECT_FALSE(p.preflightReady);
    EXPECT_EQ(p.proposedLUFS.count(q.tracks[1].id), 0u);
    EXPECT_EQ(p.requests.count(q.tracks[1].id), 0u);
    EXPECT_EQ(p.warnings.count(q.tracks[1].id), 0u);
    // R of -12 and -8 is the quieter, so the -8 song sits 4 LU above the target.
    EXPECT_DOUBLE_EQ(p.proposedLUFS.at(q.tracks[2].id), -5.0);

    q.cache.clear();
    p = plan::rebuildAlbumPlan(q.tracks, q.cache, settings, "/tmp", kNoReader);
    EXPECT_FALSE(p.analysed);
    EXPECT_FALSE(p.preflightReady);
}

TEST(AlbumPlanTest, TheAnchorIsTheChosenAnalysedSongElseTheRepresentativeOne) {
    Queue q({-10, -8, -9});
    plan::AlbumPlanSettings settings;
    plan::AlbumPlan p = plan::rebuildAlbumPlan(q.tracks, q.cache, settings, "/tmp", kNoReader);
    EXPECT_EQ(p.resolvedAnchor, q.tracks[2].id);

    settings.anchorTrackID = q.tracks[0].id;
    p = plan::rebuildAlbumPlan(q.tracks, q.cache, settings, "/tmp", kNoReader);
    EXPECT_EQ(p.resolvedAnchor, q.tracks[0].id);

    // The chosen song's analysis failed: the representative one stands in.
    q.cache.erase(q.tracks[0].id);
    p = plan::rebuildAlbumPlan(q.tracks, q.cache, settings, "/tmp", kNoReader);
    // -8 and -9 give a median of -8.5; both sit 0.125 from it and the earlier wins.
    EXPECT_EQ(p.resolvedAnchor, q.tracks[1].id);
}

TEST(AlbumPlanTest, CohesionPullsEveryOtherSongTowardTheTargetAndLeavesTheAnchor) {
    Queue q({-10, -9, -8});
    // Own compression per song: 0.2, 0.4 (the anchor), 0.9.
    const std::vector<double> compression = {0.2, 0.4, 0.9};
    for (std::size_t i = 0; i < 3; ++i) {
        model::Suggestion s;
        s.preset = "universal";
        s.intensity = 1.0;
        s.compression = compression[i];
        q.cache[q.tracks[i].id].analysis.suggestion = s;
    }
    plan::AlbumPlanSettings settings;
    settings.processing = AlbumProcessingMode::smartAlbumCohesion;
    settings.cohesion = 0.5;
    const plan::AlbumPlan p = plan::rebuildAlbumPlan(q.tracks, q.cache, settings, "/tmp", kNoReader);
    ASSERT_EQ(p.resolvedAnchor, q.tracks[1].id);
    // Target: median 0.4, moved 0.18 toward the anchor's 0.4: 0.4. No context: K = 0.65, so the
    // amount is (0.42 x 0.65 + 0.58) x 0.5 = 0.4265, and compression moves 0.2 of that.
    const double amount = (0.42 * 0.65 + 0.58) * 0.5;
    EXPECT_NEAR(p.requests.at(q.tracks[0].id).compression, 0.2 + amount * (0.4 - 0.2) * 0.2, 1e-12);
    EXPECT_NEAR(p.requests.at(q.tracks[2].id).compression, 0.9 + amount * (0.4 - 0.9) * 0.2, 1e-12);
    EXPECT_DOUBLE_EQ(p.requests.at(q.tracks[1].id).compression, 0.4);

    // Smart per track: no pull at all.
    settings.processing = AlbumProcessingMode::smartPerTrack;
    const plan::AlbumPlan own = plan::rebuildAlbumPlan(q.tracks, q.cache, settings, "/tmp", kNoReader);
    EXPECT_DOUBLE_EQ(own.requests.at(q.tracks[0].id).compression, 0.2);
}

TEST(AlbumPlanTest, WarningsHaveStrictThresholdsAndAFixedOrder) {
    struct Case {
        const char* name;
        double truePeak, crest, correlation, duration, proposed;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"all at their thresholds", -0.1, 5.0, 0.0, 20.0, -8.0, {}},
        {"all past their thresholds", -0.05, 4.9, -0.01, 19.9, -7.0,
         {"Source reaches full scale", "Already heavily limited", "Negative stereo correlation",
          "Loud target may stress the limiter", "Very short track"}},
        {"hot source", -0.09, 10.0, 0.5, 180.0, -9.0, {"Source reaches full scale"}},
        {"heavily limited, quiet target", -1.0, 4.99, 0.5, 180.0, -8.0, {"Already heavily limited"}},
        {"negative correlation", -1.0, 10.0, -0.2, 180.0, -9.0, {"Negative stereo correlation"}},
        {"loud target, crest just under 7", -1.0, 6.99, 0.5, 180.0, -7.99, {"Loud target may stress the limiter"}},
        {"loud target, crest 7", -1.0, 7.0, 0.5, 180.0, -5.0, {}},
        {"short", -1.0, 10.0, 0.5, 19.99, -9.0, {"Very short track"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plan::albumWarnings(measured(-10.0, c.crest, c.correlation, c.truePeak, c.duration), c.proposed),
                  c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Anchor, cohesion target, EQ median and blend

TEST(AlbumPlanTest, TheRepresentativeSongSitsClosestToTheMedians) {
    EXPECT_FALSE(plan::representativeAlbumTrack({}).has_value());
    const Queue three({-10, -8, -9});
    EXPECT_EQ(plan::representativeAlbumTrack(three.pairs()), three.tracks[2].id);
    // Medians -9: both songs are 0.25 away; the earlier one wins.
    const Queue two({-10, -8});
    EXPECT_EQ(plan::representativeAlbumTrack(two.pairs()), two.tracks[0].id);

    // Correlation counts fully, loudness and crest a quarter: medians lufs -9, crest 10, corr
    // 0.5. Song 1: 0 + 0.25 x 1 + 0 = 0.25; song 2: 0.3 + 0 + 0 = 0.3; song 3: 0.1 + 0.25 x 0 +
    // 0.25 x 2 = 0.6.
    Queue mixed({-8, -9, -10});
    mixed.cache[mixed.tracks[0].id].analysis = measured(-8, 10, 0.5);
    mixed.cache[mixed.tracks[1].id].analysis = measured(-9, 10, 0.8);
    mixed.cache[mixed.tracks[2].id].analysis = measured(-9, 12, 0.4);
    EXPECT_EQ(plan::representativeAlbumTrack(mixed.pairs()), mixed.tracks[0].id);
}

MasterRenderRequest requestWith(double compression, double air, const std::string& eq) {
    MasterRenderRequest r = MasterRenderRequest::albumNeutral("/in.wav", "/out.wav", "cd", "universal");
    r.compression = compression;
    r.air = air;
    r.eqJSON = eq;
    return r;
}

double gainOf(const std::string& text, const std::string& id) {
    for (const auto& band : model::parseJson(text)) {
        if (band.value("id", std::string()) == id) return band.at("gain").get<double>();
    }
    ADD_FAILURE() << "no band " << id << " in " << text;
    return std::nan("");
}

TEST(AlbumPlanTest, TheCohesionTargetIsTheMedianMovedTowardTheAnchor) {
    const double inf = std::numeric_limits<double>::infinity();
    MasterRenderRequest anchor = requestWith(0.6, 0.5, R"([{"id":"ls","gain":4}])");
    anchor.inputGainDB = -2.0;
    anchor.compressionMode = "punch";
    anchor.widthPct = 120.0;
    const std::vector<MasterRenderRequest> requests = {
        requestWith(0.1, 0.2, R"([{"id":"ls","gain":1}])"),
        requestWith(0.3, 0.4, R"([{"id":"ls","gain":3}])"),
        requestWith(0.2, inf, "not json"),
    };

    // Automatic anchor: w = 0.18. air's median leaves infinity out: 0.3.
    MasterRenderRequest t = plan::albumCohesionTarget(requests, anchor, false);
    EXPECT_NEAR(t.air, 0.3 + 0.18 * (0.5 - 0.3), 1e-12);
    EXPECT_NEAR(t.compression, 0.2 + 0.18 * (0.6 - 0.2), 1e-12);
    // widthPct: every request 100, the anchor 120.
    EXPECT_NEAR(t.widthPct, 100.0 + 0.18 * 20.0, 1e-12);
    EXPECT_DOUBLE_EQ(gainOf(t.eqJSON, "ls"), 2.0);  // the pure median of 1 and 3
    EXPECT_EQ(t.inputGainDB, -2.0);
    EXPECT_EQ(t.compressionMode, "punch");

    // A chosen anchor: w = 0.48, and the EQ median moves 48 % toward the anchor's 4 dB.
    t = plan::albumCohesionTarget(requests, anchor, true);
    EXPECT_NEAR(t.compression, 0.2 + 0.48 * 0.4, 1e-12);
    EXPECT_NEAR(gainOf(t.eqJSON, "ls"), 2.0 + 0.48 * 2.0, 1e-12);

    // One request: moved w of the way; none: the anchor itself.
    t = plan::albumCohesionTarget({requests[0]}, anchor, true);
    EXPECT_NEAR(t.compression, 0.1 + 0.48 * 0.5, 1e-12);
    t = plan::albumCohesionTarget({}, anchor, true);
    EXPECT_EQ(t.compression, 0.6);
    EXPECT_EQ(t.eqJSON, anchor.eqJSON);

    // Only non-finite values: the median is 0.
    t = plan::albumCohesionTarget({requestWith(0.1, inf, "[]")}, anchor, false);
    EXPECT_NEAR(t.air, 0.18 * 0.5, 1e-12);
}

TEST(AlbumPlanTest, TheEQMedianTakesTheFirstReadableListAsItsTemplate) {
    const std::string a = R"([{"id":"ls","type":"lowShelf","gain":1,"q":0.7},{"id":"m","gain":-2},{"gain":9}])";
    const std::string b = R"([{"id":"m","gain":"loud"},{"id":"ls","gain":3},{"id":"ls","gain":11}])";
    struct Case {
        const char* name;
        std::vector<std::string> texts;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // "ls": 1 and 3 give 2 (b's second "ls" is not its first); "m": b's gain is no number.
        {"unreadable, then A and B", {"{oops", a, b},
         R"([{"id":"ls","type":"lowShelf","gain":2.0,"q":0.7},{"id":"m","gain":-2.0},{"gain":9}])"},
        {"odd count", {R"([{"id":"x","gain":5}])", R"([{"id":"x","gain":1}])", R"([{"id":"x","gain":2}])"},
         R"([{"id":"x","gain":2.0}])"},
        {"an object is no list", {R"({"id":"x","gain":5})", R"([{"id":"x","gain":1}])"}, R"([{"id":"x","gain":1.0}])"},
        {"a list of numbers is no band list", {"[1,2]", "[3]"}, "[1,2]"},
        {"all unreadable", {"first  text", "[1]"}, "first  text"},
        {"nothing", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plan::medianAlbumEQJSON(c.texts), c.expected);
    }
}

TEST(AlbumPlanTest, TheEQBlendMovesMatchingGainsAndOtherwiseLeavesTheBase) {
    const std::string base = R"([ {"id":"ls", "gain":0, "freq":100}, {"id":"hs","gain":2}, {"id":"m"} ])";
    struct Case {
        const char* name;
        std::string base, toward;
        double amount;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // Amount 0 keeps every gain but writes the list anew, compact, keys in place.
        {"amount 0", base, R"([{"id":"ls","gain":4}])", 0.0,
         R"([{"id":"ls","gain":0.0,"freq":100},{"id":"hs","gain":2},{"id":"m"}])"},
        // A repeated toward id counts by its first band: 0 + 0.5 x (4 - 0).
        {"half way", base, R"([{"id":"ls","gain":4},{"id":"ls","gain":40},{"id":"new","gain":1}])", 0.5,
         R"([{"id":"ls","gain":2.0,"freq":100},{"id":"hs","gain":2},{"id":"m"}])"},
        {"toward not JSON", base, "nope", 1.0, base},
        {"toward an object", base, R"({"id":"ls","gain":4})", 1.0, base},
        {"base not JSON", "[{]", R"([{"id":"ls","gain":4}])", 1.0, "[{]"},
        // The amount is applied as given: 2 + 1.5 x (6 - 2) = 8.
        {"amount beyond 1", R"([{"id":"hs","gain":2}])", R"([{"id":"hs","gain":6}])", 1.5,
         R"([{"id":"hs","gain":8.0}])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(plan::blendAlbumEQJSON(c.base, c.toward, c.amount), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Context compatibility and profile

model::Analysis withContext(double lufs) {
    model::Analysis a = measured(lufs);
    a.musicContext = model::MusicContext{};
    return a;
}

TEST(AlbumPlanTest, CompatibilityIsTheCosineOfTheGenreProbabilities) {
    // The fake reader reads the probabilities from the song's loudness.
    const std::map<double, smart::GenreProbabilities> byLoudness = {
        {-1, {{MusicGenreFamily::jazz, 0.6}, {MusicGenreFamily::rockMetal, 0.4}}},
        {-2, {{MusicGenreFamily::jazz, 0.6}, {MusicGenreFamily::rockMetal, 0.4}}},
        {-3, {{MusicGenreFamily::vocalPop, 1.0}}},
        {-4, {{MusicGenreFamily::jazz, 1.0}, {MusicGenreFamily::unknown, 1.0}}},
        {-5, {}},
    };
    const plan::AlbumContextReader reader = [&](const model::Analysis& a) {
        return plan::AlbumTrackContext{0.5, byLoudness.at(a.lufs), {}};
    };
    const model::Analysis same1 = withContext(-1), same2 = withContext(-2), pop = withContext(-3),
                          jazzUnknown = withContext(-4), empty = withContext(-5), plain = measured(-1);
    EXPECT_NEAR(plan::albumContextCompatibility(&same1, &same2, reader), 1.0, 1e-12);
    EXPECT_EQ(plan::albumContextCompatibility(&same1, &pop, reader), 0.0);
    // (1, 0...) against (1, ..., unknown 1): 1 / sqrt 2; `unknown` is one of the ten families.
    const model::Analysis jazz = withContext(-4);
    smart::GenreProbabilities onlyJazz = {{MusicGenreFamily::jazz, 1.0}};
    const plan::AlbumContextReader split = [&](const model::Analysis& a) {
        return plan::AlbumTrackContext{0.5, &a == &jazz ? onlyJazz : byLoudness.at(a.lufs), {}};
    };
    EXPECT_NEAR(plan::albumContextCompatibility(&jazz, &jazzUnknown, split), 1.0 / std::sqrt(2.0), 1e-12);
    // No probabilities at all: 0 over the guard, not a division by zero.
    EXPECT_EQ(plan::albumContextCompatibility(&empty, &same1, reader), 0.0);
    EXPECT_EQ(plan::albumContextCompatibility(&plain, &same1, reader), 0.65);
    EXPECT_EQ(plan::albumContextCompatibility(&same1, nullptr, reader), 0.65);
    EXPECT_EQ(plan::albumContextCompatibility(nullptr, nullptr, reader), 0.65);

    // Smart Analysis's own reader: a song matches itself, and a context gives the profile weight.
    model::Analysis heard = withContext(-9);
    heard.musicContext->music = 0.9;
    heard.musicContext->electronic = 0.8;
    heard.musicContext->dance = 0.7;
    heard.musicContext->sectionsAnalyzed = 3;
    heard.musicContext->sectionAgreement = 0.9;
    const plan::AlbumContextReader smartReader = plan::standardAlbumContextReader({});
    EXPECT_NEAR(plan::albumContextCompatibility(&heard, &heard, smartReader), 1.0, 1e-12);
    Queue q({-9});
    q.cache[q.tracks[0].id].analysis = heard;
    const plan::AlbumProfile profile = plan::rebuildAlbumProfile(q.pairs(), smartReader);
    ASSERT_TRUE(profile.label.has_value());
    ASSERT_FALSE(profile.notes.empty());
    EXPECT_EQ(profile.notes.front(), "Release profile: " + *profile.label);
    EXPECT_EQ(std::count(profile.notes.begin(), profile.notes.end(),
                         "Genre profile is uncertain; cohesion relies on measured tone and dynamics."),
              0);
}

TEST(AlbumPlanTest, TheProfileLabelsTheBestFamilyAndNotesTheCommonestTags) {
    const std::string uncertain = "Genre profile is uncertain; cohesion relies on measured tone and dynamics.";
    struct Song {
        bool context;
        double confidence;
        smart::GenreProbabilities probabilities;
        std::vector<std::string> tags;
    };
    struct Case {
        const char* name;
        std::vector<Song> songs;
        plan::AlbumProfile expected;
    };
    using F = MusicGenreFamily;
    const std::vector<Case> cases = {
        // Every family at 0: the first family of the table takes the label.
        {"no context", {{false, 0, {}, {}}, {false, 0, {}, {}}},
         {"Electronic / Dance", {"Release profile: Electronic / Dance", uncertain}}},
        {"no songs", {}, {"Electronic / Dance", {"Release profile: Electronic / Dance", uncertain}}},
        // Weights: 0.05 is raised to 0.15, so jazz scores 0.15 and rock 0.5 x 0.2 = 0.1; the
        // unknown share (0.4) takes no part. Tags beta 2, alpha 2, gamma 1: alpha and beta.
        {"weights, unknown dropped, tags",
         {{true, 0.05, {{F::jazz, 1.0}}, {"beta", "alpha"}},
          {true, 0.5, {{F::rockMetal, 0.2}, {F::unknown, 0.8}}, {"gamma", "alpha", "beta"}},
          {false, 0, {}, {"never"}}},
         {"Jazz", {"Release profile: Jazz", "alpha \u00B7 beta"}}},
        // Equal scores: the earlier family of the table (jazz before rock).
        {"tie", {{true, 1.0, {{F::rockMetal, 0.5}, {F::jazz, 0.5}}, {"solo"}}},
         {"Jazz", {"Release profile: Jazz", "solo"}}},
        // A context with only `unknown`: weight counts, so no uncertainty note.
        {"only unknown", {{true, 0.9, {{F::unknown, 1.0}}, {}}},
         {"Electronic / Dance", {"Release profile: Electronic / Dance"}}},
        {"hip-hop", {{true, 0.7, {{F::hipHopRNB, 0.7}, {F::vocalPop, 0.3}}, {"b", "a", "c"}}},
         {"Hip-Hop / R&B", {"Release profile: Hip-Hop / R&B", "a \u00B7 b"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> lufs;
        for (std::size_t i = 0; i < c.songs.size(); ++i) lufs.push_back(-10.0 - static_cast<double>(i));
        Queue q(lufs);
        std::map<double, Song> byLoudness;
        for (std::size_t i = 0; i < c.songs.size(); ++i) {
            if (c.songs[i].context) q.cache[q.tracks[i].id].analysis.musicContext = model::MusicContext{};
            byLoudness[lufs[i]] = c.songs[i];
        }
        const plan::AlbumContextReader reader = [&](const model::Analysis& a) {
            const Song& s = byLoudness.at(a.lufs);
            EXPECT_TRUE(s.context);
            return plan::AlbumTrackContext{s.confidence, s.probabilities, s.tags};
        };
        EXPECT_EQ(plan::rebuildAlbumProfile(q.pairs(), reader), c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// Smart request and blend

TEST(AlbumPlanTest, ASongWithoutASuggestionGetsTheAlbumDefaults) {
    const AlbumAnalysisSnapshot snapshot{measured(-11.0), R"({"lufs":-11})"};
    const MasterRenderRequest r = plan::makeAlbumSmartRequest(snapshot, "/in.wav", "/out.wav", "club", -6.5);
    EXPECT_EQ(r.input, "/in.wav");
    EXPECT_EQ(r.output, "/out.wav");
    EXPECT_EQ(r.target, "club");
    EXPECT_EQ(r.preset, "universal");
    EXPECT_EQ(r.analysisJSON, snapshot.raw);
    EXPECT_EQ(r.targetLUFSOverride, -6.5);
    EXPECT_EQ(r.intensity, 1.0);
    EXPECT_EQ(r.compression, 0.35);
    EXPECT_EQ(r.compressionMode, "glue");
    EXPECT_EQ(r.compressionMode2, "glue");
    EXPECT_EQ(r.driveCharacter, "transformer");
    EXPECT_EQ(r.sootheMaxReductionDB, 6.0);
    EXPECT_EQ(r.sootheLowHz, 2000.0);
    EXPECT_EQ(r.sootheHighHz, 16000.0);
    EXPECT_EQ(r.limiterReleaseStyle, "clean");
    EXPECT_EQ(r.limiterArchitecture, model::LimiterArchitecture::classic);
    EXPECT_EQ(r.bassControlResponse, model::LowEndResponse::natural);
    EXPECT_EQ(r.analogDepthEra, model::AnalogDepthEra::console);
    EXPECT_EQ(r.saturatorOversample, 2);
    EXPECT_TRUE(r.truePeakSafetyLock);
    EXPECT_TRUE(r.dcRemove);
    EXPECT_FALSE(r.sootheMidOnly);
    EXPECT_EQ(r.widthPct, 100.0);
    for (double amount : {r.dynEqLowAmt, r.dynEqLowMidAmt, r.dynEqMidAmt, r.dynEqPresenceAmt, r.dynEqHighMidAmt,
                          r.dynEqHighAmt}) {
        EXPECT_EQ(amount, 0.0);
    }
    EXPECT_EQ(r.dynEqFreq, (std::vector<double>{100, 300, 1500, 3000, 5000, 10000}));
    EXPECT_EQ(r.dynEqRangeDB, std::vector<double>(6, 4.0));
    EXPECT_EQ(r.dynEqType, (std::vector<model::DynamicEQBandType>{
                               model::DynamicEQBandType::low_shelf, model::DynamicEQBandType::bell,
                               model::DynamicEQBandType::bell, model::DynamicEQBandType::bell,
                               model::DynamicEQBandType::bell, model::DynamicEQBandType::high_shelf}));
    // No tonal plan: the Smart curve of the style for the measured balance.
    const settings::PresetEQ style = settings::presetEQ("universal");
    EXPECT_EQ(r.eqJSON, model::exportEQJSON(smart::smartAdaptiveEQBands(
                            model::analysisFocus(snapshot.analysis),
                            smart::SmartStyleEQ{style.gains, style.hpFreq, style.lpFreq}, "universal")));
    EXPECT_FALSE(r.eqJSON.empty());
}

TEST(AlbumPlanTest, SuggestedFieldsAreReadWithTheirLimitsAndFallbacks) {
    struct Case {
        const char* name;
        std::function<void(model::Suggestion&)> suggest;
        std::function<void(const MasterRenderRequest&)> check;
    };
    using R = const MasterRenderRequest&;
    using S = model::Suggestion&;
    const std::vector<Case> cases = {
        {"preset and intensity", [](S s) { s.preset = "punchy"; s.intensity = 1.7; },
         [](R r) { EXPECT_EQ(r.preset, "punchy"); EXPECT_EQ(r.intensity, 1.7); }},
        {"high-mid without presence", [](S s) { s.dynEqHighMidAmt = 2.0; },
         [](R r) { EXPECT_EQ(r.dynEqPresenceAmt, 2.0); EXPECT_EQ(r.dynEqHighMidAmt, 0.0); }},
        {"presence and high-mid", [](S s) { s.dynEqPresenceAmt = 1.0; s.dynEqHighMidAmt = 2.0; },
         [](R r) { EXPECT_EQ(r.dynEqPresenceAmt, 1.0); EXPECT_EQ(r.dynEqHighMidAmt, 2.0); }},
        {"oversampling 3", [](S s) { s.saturatorOversample = 3; }, [](R r) { EXPECT_EQ(r.saturatorOversample, 2); }},
        {"oversampling 4", [](S s) { s.saturatorOversample = 4; }, [](R r) { EXPECT_EQ(r.saturatorOversample, 4); }},
        {"oversampling 1", [](S s) { s.saturatorOversample = 1; }, [](R r) { EXPECT_EQ(r.saturatorOversample, 1); }},
        {"soothe range crossed", [](S s) { s.sootheLowHz = 20000.0; s.sootheHighHz = 15000.0; },
         [](R r) { EXPECT_EQ(r.sootheLowHz, 18000.0); EXPECT_EQ(r.sootheHighHz, 18100.0); }},
        {"soothe low too low", [](S s) { s.sootheLowHz = 300.0; },
         [](R r) { EXPECT_EQ(r.sootheLowHz, 500.0); EXPECT_EQ(r.sootheHighHz, 16000.0); }},
        {"soothe high too high", [](S s) { s.sootheHighHz = 30000.0; s.sootheMaxReductionDB = 0.5; },
         [](R r) { EXPECT_EQ(r.sootheHighHz, 22000.0); EXPECT_EQ(r.sootheMaxReductionDB, 1.0); }},
        {"\"Adaptive\"", [](S s) { s.limiterArchitecture = "Adaptive"; },
         [](R r) { EXPECT_EQ(r.limiterArchitecture, model::LimiterArchitecture::classic); }},
        {"\"adaptive\"", [](S s) { s.limiterArchitecture = "adaptive"; },
         [](R r) { EXPECT_EQ(r.limiterArchitecture, model::LimiterArchitecture::adaptive); }},
        {"soothe mid", [](S s) { s.sootheStereo = "mid"; },
         [](R r) { EXPECT_TRUE(r.sootheMidOnly); EXPECT_EQ(r.sootheStereo, "mid"); }},
        {"soothe side", [](S s) { s.sootheStereo = "side"; },
         [](R r) { EXPECT_FALSE(r.sootheMidOnly); EXPECT_EQ(r.sootheStereo, "side"); }},
        {"four frequencies", [](S s) { s.dynEqFreq = std::vector<double>{80, 250, 4000, 12000}; },
         [](R r) { EXPECT_EQ(r.dynEqFreq, (std::vector<double>{80, 250, 1500, 4000, 5000, 12000})); }},
        {"unknown type and mode words",
         [](S s) {
             s.dynEqType = std::vector<std::string>{"high_shelf", "shelf", "low_shelf"};
             s.dynEqMode = std::vector<std::string>{"fixed", "Fixed", "balance", "dynamic", "x", "balance"};
         },
         [](R r) {
             using T = model::DynamicEQBandType;
             using M = model::DynamicEQBandMode;
             EXPECT_EQ(r.dynEqType, (std::vector<T>{T::high_shelf, T::bell, T::low_shelf, T::bell, T::bell,
                                                    T::high_shelf}));
             EXPECT_EQ(r.dynEqMode, (std::vector<M>{M::fixed, M::dynamic, M::balance, M::dynamic, M::dynamic,
                                                    M::balance}));
         }},
        {"words of the other enumerations",
         [](S s) { s.bassControlResponse = "tight"; s.analogDepthEra = "Tape"; s.limiterReleaseStyle = "punchy"; },
         [](R r) {
             EXPECT_EQ(r.bassControlResponse, model::LowEndResponse::tight);
             EXPECT_EQ(r.analogDepthEra, model::AnalogDepthEra::console);
             EXPECT_EQ(r.limiterReleaseStyle, "punchy");
         }},
        {"limits",
         [](S s) { s.limiterPushDB = 7.0; s.compression2 = 1.5; s.colorMix = -0.5; s.airMaxReductionDB = 0.1; },
         [](R r) {
             EXPECT_EQ(r.limiterPushDB, 6.0);
             EXPECT_EQ(r.compression2, 1.0);
             EXPECT_EQ(r.colorMix, 0.0);
             EXPECT_EQ(r.airMaxReductionDB, 0.5);
         }},
        {"no limits", [](S s) { s.compression = 1.4; s.inputGainDB = -30.0; s.limiterPushDB = -1.0; },
         [](R r) { EXPECT_EQ(r.compression, 1.4); EXPECT_EQ(r.inputGainDB, -30.0); EXPECT_EQ(r.limiterPushDB, 0.0); }},
        {"multiband seeded from the drive",
         [](S s) { s.saturatorMultiband = true; s.drive = 0.4; s.driveCharacter = "tube"; s.colorDrive2x = true; },
         [](R r) { EXPECT_EQ(r.saturatorBands, model::saturatorSeeded(0.4, "tube", true)); }},
        {"single band keeps the neutral bands", [](S s) { s.drive = 0.4; },
         [](R r) { EXPECT_EQ(r.saturatorBands, model::saturatorDefaults()); }},
        {"overall width stays neutral", [](S s) { s.widthPct = 130.0; }, [](R r) { EXPECT_EQ(r.widthPct, 100.0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::Suggestion s;
        s.preset = "universal";
        s.intensity = 1.0;
        c.suggest(s);
        model::Analysis a = measured(-10.0);
        a.suggestion = s;
        c.check(plan::makeAlbumSmartRequest({a, "{}"}, "/in.wav", "/out.wav", "cd", -9.0));
    }
}

TEST(AlbumPlanTest, BandWidthsAreTheRecommendationPlusTheAdvisorsDeltasWithin60To150) {
    model::Suggestion s;
    s.preset = "universal";
    s.intensity = 1.0;
    s.widthPct = 150.0;
    s.aiHighWidthDelta = 20.0;
    s.aiLowWidthDelta = -200.0;
    s.aiLowMidWidthDelta = 1.0;
    model::Analysis a = measured(-10.0);
    a.suggestion = s;
    const model::StereoBandWidths recommended =
        settings::recommendedStereoBands(150.0, 0.0, model::analysisFocus(a), "universal");
    ASSERT_GT(recommended.high + 20.0, 150.0);
    ASSERT_LT(recommended.lowMid + 1.0, 150.0);
    const MasterRenderRequest r = plan::makeAlbumSmartRequest({a, ""}, "/in", "/out", "cd", -9.0);
    EXPECT_EQ(r.widthHighPct, 150.0);
    EXPECT_EQ(r.widthLowPct, 60.0);
    EXPECT_EQ(r.widthLowMidPct, recommended.lowMid + 1.0);
    EXPECT_EQ(r.widthHighMidPct, recommended.highMid);
}

TEST(AlbumPlanTest, AToneTargetOffsetsTheShapingBandsOfTheTonalPlanWithin4Point8) {
    model::Analysis a = measured(-10.0);
    model::TonalPlan tonal;
    tonal.schema = 1;
    tonal.preset = "universal";
    tonal.bands = {
        {"lm", "bell", 300.0, 3.0, 1.0, true, {}, {}, {}, {}, {}},
        {"m", "bell", 1000.0, -1.0, 1.0, true, {}, {}, {}, {}, {}},
        {"hs", "lowpass", 18000.0, 2.0, {}, true, {}, {}, {}, {}, {}},
    };
    a.tonalPlan = tonal;
    model::SpectralBalance target;
    target.lowMid = 3.0;   // "lm" += 3
    target.mid = 2.0;      // "m" += 0.45 x 2 + 0.55 x 0 = 0.9
    target.air = 5.0;      // "hs" would move, but it is a pass filter here
    a.toneTarget = target;
    const MasterRenderRequest r = plan::makeAlbumSmartRequest({a, ""}, "/in", "/out", "cd", -9.0);
    EXPECT_NEAR(gainOf(r.eqJSON, "lm"), 4.8, 1e-12);
    EXPECT_NEAR(gainOf(r.eqJSON, "m"), -0.1, 1e-12);
    EXPECT_EQ(gainOf(r.eqJSON, "hs"), 2.0);

    a.toneTarget.reset();
    const MasterRenderRequest plain = plan::makeAlbumSmartRequest({a, ""}, "/in", "/out", "cd", -9.0);
    EXPECT_EQ(plain.eqJSON, model::exportEQJSON(settings::eqBandsFromTonalPlan(tonal)));
}

TEST(AlbumPlanTest, BlendingMovesOnlyTheSoundNumbersAndTheToneEQ) {
    MasterRenderRequest own = MasterRenderRequest::albumNeutral("/a.wav", "/a.out", "cd", "universal");
    own.compression = 0.2;
    own.widthLowPct = 100.0;
    own.impactHighSustain = 0.5;
    own.eqJSON = R"([{"id":"ls","gain":0}])";
    own.targetLUFSOverride = -9.0;
    MasterRenderRequest target = MasterRenderRequest::albumNeutral("/b.wav", "/b.out", "club", "punchy");
    target.compression = 0.6;
    target.widthLowPct = 150.0;
    target.impactHighSustain = -0.5;
    target.eqJSON = R"([{"id":"ls","gain":5}])";
    target.widthPct = 140.0;
    target.inputGainDB = 3.0;
    target.limiterPushDB = 2.0;
    target.targetLUFSOverride = -7.0;
    target.compressionMode = "punch";
    target.sootheStereo = "mid";
    target.analysisJSON = "{\"other\":1}";

    struct Case {
        double cohesion;
        double compression, widthLow, impactHighSustain, eqGain;
    };
    const std::vector<Case> cases = {
        {1.7, 0.28, 121.0, 0.42, 1.6},   // acts as 1: 0.2 + 0.4 x 0.2; 100 + 50 x 0.42; 0.5 - 1 x 0.08; 5 x 0.32
        {0.5, 0.24, 110.5, 0.46, 0.8},
        {0.0, 0.2, 100.0, 0.5, 0.0},
        {-1.0, 0.2, 100.0, 0.5, 0.0},
        {std::nan(""), 0.2, 100.0, 0.5, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cohesion);
        const MasterRenderRequest r = plan::blendAlbumRequest(own, target, c.cohesion);
        EXPECT_NEAR(r.compression, c.compression, 1e-12);
        EXPECT_NEAR(r.widthLowPct, c.widthLow, 1e-12);
        EXPECT_NEAR(r.impactHighSustain, c.impactHighSustain, 1e-12);
        EXPECT_NEAR(gainOf(r.eqJSON, "ls"), c.eqGain, 1e-12);
        EXPECT_EQ(r.widthPct, 100.0);
        EXPECT_EQ(r.inputGainDB, 0.0);
        EXPECT_EQ(r.limiterPushDB, 0.0);
        EXPECT_EQ(r.targetLUFSOverride, -9.0);
        EXPECT_EQ(r.input, "/a.wav");
        EXPECT_EQ(r.output, "/a.out");
        EXPECT_EQ(r.target, "cd");
        EXPECT_EQ(r.preset, "universal");
        EXPECT_EQ(r.compressionMode, "glue");
        EXPECT_EQ(r.sootheStereo, "linked");
        EXPECT_EQ(r.analysisJSON, "");
    }
}

// ---------------------------------------------------------------------------------------------
// The model writes the plan into its queue

class AlbumPlanModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::ensureCoreApplication();
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat);
    }

    QTemporaryDir dir;
    std::unique_ptr<QSettings> prefs;
    scheduling::ManualScheduler clock;
};

TEST_F(AlbumPlanModelTest, RebuildingWritesThePlanThroughTheQueueAndKeepsItWithoutAnalyses) {
    document::AppModel model(test::offlineModelServices(prefs.get(), &clock, dir.path()));
    document::AlbumProcessor& album = model.album();
    album.addFiles({"/music/A.wav", "/music/B.wav", "/music/C.wav"});
    const std::vector<AlbumTrack> queued = album.tracks();
    album.analysisCache()[queued[0].id] = {measured(-12, 4.0), "{}"};
    album.analysisCache()[queued[1].id] = {measured(-10), "{}"};
    album.modifyTracks([](std::vector<AlbumTrack>& list) {
        list[1].status = AlbumTrack::Status::done();
        list[2].status = AlbumTrack::Status::failed("Unreadable");
    });

    model.rebuildAlbumPlan();
    // R of -12 and -10 is -12; "cd": -9 and -7. C has no analysis: left alone, batch held.
    EXPECT_EQ(album.tracks()[0].proposedLUFS, -9.0);
    EXPECT_EQ(album.tracks()[1].proposedLUFS, -7.0);
    EXPECT_EQ(album.tracks()[0].warnings, (std::vector<std::string>{"Already heavily limited"}));
    EXPECT_TRUE(album.tracks()[1].warnings.empty());
    EXPECT_EQ(album.tracks()[1].status, AlbumTrack::Status::ready());
    EXPECT_EQ(album.tracks()[2].status, AlbumTrack::Status::failed("Unreadable"));
    EXPECT_FALSE(album.tracks()[2].proposedLUFS.has_value());
    EXPECT_FALSE(album.preflightReady());
    EXPECT_EQ(album.plannedRequests().size(), 2u);
    EXPECT_EQ(album.sourceLoudnessSpread(), 2.0);
    EXPECT_EQ(album.plannedLoudnessSpread(), 2.0);
    EXPECT_EQ(album.resolvedAnchorTrackID(), queued[0].id);
    EXPECT_EQ(album.albumProfileLabel(), "Electronic / Dance");
    ASSERT_EQ(album.cohesionNotes().size(), 2u);
    EXPECT_EQ(album.cohesionNotes()[1],
              "Genre profile is uncertain; cohesion relies on measured tone and dynamics.");
    const std::string output = album.plannedRequests().at(queued[0].id).output;
    EXPECT_NE(output.find("velmar_album_plan_" + queued[0].id.text() + ".wav"), std::string::npos);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(output)));

    album.analysisCache()[queued[2].id] = {measured(-11), "{}"};
    album.setProcessing(AlbumProcessingMode::currentSettings);
    album.setLoudness(AlbumLoudnessMode::perTrack);
    model.rebuildAlbumPlan();
    EXPECT_TRUE(album.preflightReady());
    EXPECT_TRUE(album.plannedRequests().empty());
    EXPECT_EQ(album.tracks()[2].status, AlbumTrack::Status::ready());
    EXPECT_EQ(album.plannedLoudnessSpread(), 0.0);
    EXPECT_TRUE(album.canRun());

    // Nothing analysed: the plan is dropped, everything else stays.
    album.setProcessing(AlbumProcessingMode::smartPerTrack);
    model.rebuildAlbumPlan();
    ASSERT_FALSE(album.plannedRequests().empty());
    // C (-11 LUFS, crest 10) sits on the medians now.
    EXPECT_EQ(album.resolvedAnchorTrackID(), queued[2].id);
    const std::vector<AlbumTrack> before = album.tracks();
    album.analysisCache().clear();
    model.rebuildAlbumPlan();
    EXPECT_FALSE(album.preflightReady());
    EXPECT_TRUE(album.plannedRequests().empty());
    EXPECT_EQ(album.tracks(), before);
    EXPECT_EQ(album.sourceLoudnessSpread(), 2.0);
    EXPECT_EQ(album.resolvedAnchorTrackID(), queued[2].id);
    EXPECT_EQ(album.albumProfileLabel(), "Electronic / Dance");
}

}  // namespace album_plan_test
