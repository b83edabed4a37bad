#include "document/album/album_plan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <utility>

#include "model/processing/dynamic_eq.h"
#include "model/processing/eq_export_json.h"
#include "model/processing/saturator_band_settings.h"
#include "model/records/enum_words.h"
#include "model/records/json_io.h"
#include "model/reports/genre_tone_target.h"
#include "settings/style_tables.h"
#include "smart/adaptive_eq.h"
#include "smart/genre_families.h"
#include "smart/recommendation_profile.h"

namespace velmar::document::albumplan {

using bridge::MasterRenderRequest;
using model::Json;

const std::map<std::string, double> kAlbumTargetLUFS = {
    {"streaming", -14.0}, {"apple", -16.0}, {"youtube", -13.0}, {"cd", -9.0}, {"club", -7.0}, {"ultra", -5.0},
};

double albumTargetLUFS(const std::string& targetID) {
    const auto it = kAlbumTargetLUFS.find(targetID);
    return it == kAlbumTargetLUFS.end() ? -14.0 : it->second;
}

namespace {

// Lower bound first, then the upper one.
double limited(double value, double lo, double hi) {
    if (value < lo) value = lo;
    if (value > hi) value = hi;
    return value;
}

// The middle value, or the mean of the two middle ones; 0 for none.
double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    if (n % 2 == 1) return values[n / 2];
    return (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// A JSON text that is an array of objects, else none.
std::optional<Json> bandList(const std::string& text) {
    Json parsed;
    try {
        parsed = model::parseJson(text);
    } catch (const model::DecodeError&) {
        return std::nullopt;
    }
    if (!parsed.is_array()) return std::nullopt;
    for (const Json& band : parsed) {
        if (!band.is_object()) return std::nullopt;
    }
    return parsed;
}

const std::string* bandID(const Json& band) {
    const auto it = band.find("id");
    return it != band.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

std::optional<double> bandGain(const Json& band) {
    const auto it = band.find("gain");
    if (it == band.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::optional<std::string> written(const Json& list) {
    try {
        return model::writeJson(list);
    } catch (const model::EncodeError&) {
        return std::nullopt;
    }
}

using RequestNumber = double model::RenderSettings::*;

// The numbers the cohesion target takes as medians.
constexpr RequestNumber kCohesionFields[] = {
    &model::RenderSettings::widthPct,        &model::RenderSettings::widthLowPct,
    &model::RenderSettings::widthLowMidPct,  &model::RenderSettings::widthHighMidPct,
    &model::RenderSettings::widthHighPct,    &model::RenderSettings::compression,
    &model::RenderSettings::compression2,    &model::RenderSettings::bassControlAmount,
    &model::RenderSettings::drive,           &model::RenderSettings::analogDepth,
    &model::RenderSettings::analogWeight,    &model::RenderSettings::analogDimension,
    &model::RenderSettings::analogMotion,    &model::RenderSettings::soothe,
    &model::RenderSettings::air,             &model::RenderSettings::deMud,
    &model::RenderSettings::deEss,           &model::RenderSettings::dynEqLowAmt,
    &model::RenderSettings::dynEqLowMidAmt,  &model::RenderSettings::dynEqMidAmt,
    &model::RenderSettings::dynEqPresenceAmt, &model::RenderSettings::dynEqHighMidAmt,
    &model::RenderSettings::dynEqHighAmt,    &model::RenderSettings::impactLowAttack,
    &model::RenderSettings::impactLowSustain, &model::RenderSettings::impactMidAttack,
    &model::RenderSettings::impactMidSustain, &model::RenderSettings::impactHighAttack,
    &model::RenderSettings::impactHighSustain,
};

// The numbers a song's request is pulled by, each with its share of the pull.
struct BlendField {
    RequestNumber field;
    double weight;
};
constexpr BlendField kBlendFields[] = {
    {&model::RenderSettings::widthLowPct, 0.42},      {&model::RenderSettings::widthLowMidPct, 0.42},
    {&model::RenderSettings::widthHighMidPct, 0.42},  {&model::RenderSettings::widthHighPct, 0.42},
    {&model::RenderSettings::compression, 0.20},      {&model::RenderSettings::compression2, 0.20},
    {&model::RenderSettings::bassControlAmount, 0.22}, {&model::RenderSettings::drive, 0.18},
    {&model::RenderSettings::analogDepth, 0.18},      {&model::RenderSettings::soothe, 0.18},
    {&model::RenderSettings::analogWeight, 0.12},     {&model::RenderSettings::analogDimension, 0.12},
    {&model::RenderSettings::analogMotion, 0.10},     {&model::RenderSettings::air, 0.14},
    {&model::RenderSettings::dynEqLowAmt, 0.14},      {&model::RenderSettings::dynEqLowMidAmt, 0.14},
    {&model::RenderSettings::deMud, 0.16},            {&model::RenderSettings::deEss, 0.12},
    {&model::RenderSettings::dynEqMidAmt, 0.12},      {&model::RenderSettings::dynEqPresenceAmt, 0.12},
    {&model::RenderSettings::dynEqHighMidAmt, 0.12},  {&model::RenderSettings::dynEqHighAmt, 0.12},
    {&model::RenderSettings::impactLowAttack, 0.10},  {&model::RenderSettings::impactMidAttack, 0.10},
    {&model::RenderSettings::impactHighAttack, 0.10}, {&model::RenderSettings::impactLowSustain, 0.08},
    {&model::RenderSettings::impactMidSustain, 0.08}, {&model::RenderSettings::impactHighSustain, 0.08},
};

template <class T, class D>
T suggested(const std::optional<model::Suggestion>& suggestion, std::optional<T> model::Suggestion::*member,
            D otherwise) {
    if (suggestion && (*suggestion).*member) return *((*suggestion).*member);
    return T(otherwise);
}

template <class E>
std::vector<E> wordsAs(const std::optional<std::vector<std::string>>& texts, E otherwise) {
    std::vector<E> out;
    if (!texts) return out;
    for (const std::string& text : *texts) out.push_back(model::fromWord<E>(text).value_or(otherwise));
    return out;
}

}  // namespace

std::vector<AlbumAnalysedTrack> analysedTracks(const std::vector<AlbumTrack>& tracks,
                                               const std::map<model::Uuid, AlbumAnalysisSnapshot>& cache) {
    std::vector<AlbumAnalysedTrack> out;
    for (const AlbumTrack& track : tracks) {
        const auto it = cache.find(track.id);
        if (it != cache.end()) out.push_back({&track, &it->second});
    }
    return out;
}

AlbumContextReader standardAlbumContextReader(const model::SmartGenreGuidance& guidance) {
    return [guidance](const model::Analysis& analysis) {
        AlbumTrackContext context;
        if (!analysis.musicContext) return context;
        const model::AnalysisFocus focus = model::analysisFocus(analysis);
        context.confidence = smart::contextConfidence(*analysis.musicContext);
        context.probabilities = smart::genreProbabilities(*analysis.musicContext, &focus, guidance);
        if (const auto intent = smart::SmartRecommendationProfiler::genreIntent(analysis, guidance)) {
            context.tags = intent->traits;
        }
        return context;
    };
}

std::vector<std::string> albumWarnings(const model::Analysis& analysis, double proposedLUFS) {
    std::vector<std::string> out;
    if (analysis.truePeakDB > -0.1) out.emplace_back("Source reaches full scale");
    if (analysis.crestFactorDB < 5.0) out.emplace_back("Already heavily limited");
    if (analysis.correlation < 0.0) out.emplace_back("Negative stereo correlation");
    if (proposedLUFS > -8.0 && analysis.crestFactorDB < 7.0) out.emplace_back("Loud target may stress the limiter");
    if (analysis.durationSec < 20.0) out.emplace_back("Very short track");
    return out;
}

std::optional<model::Uuid> representativeAlbumTrack(const std::vector<AlbumAnalysedTrack>& tracks) {
    if (tracks.empty()) return std::nullopt;
    std::vector<double> lufs;
    std::vector<double> crest;
    std::vector<double> correlation;
    for (const AlbumAnalysedTrack& t : tracks) {
        lufs.push_back(t.snapshot->analysis.lufs);
        crest.push_back(t.snapshot->analysis.crestFactorDB);
        correlation.push_back(t.snapshot->analysis.correlation);
    }
    const double lufsMedian = median(lufs);
    const double crestMedian = median(crest);
    const double correlationMedian = median(correlation);
    const auto distance = [&](const model::Analysis& a) {
        return std::abs(a.correlation - correlationMedian) + 0.25 * std::abs(a.lufs - lufsMedian) +
               0.25 * std::abs(a.crestFactorDB - crestMedian);
    };
    const AlbumAnalysedTrack* chosen = &tracks.front();
    double best = distance(chosen->snapshot->analysis);
    for (const AlbumAnalysedTrack& t : tracks) {
        const double d = distance(t.snapshot->analysis);
        if (d < best) {
            best = d;
            chosen = &t;
        }
    }
    return chosen->track->id;
}

std::string medianAlbumEQJSON(const std::vector<std::string>& texts) {
    const std::string first = texts.empty() ? std::string() : texts.front();
    std::vector<Json> lists;
    for (const std::string& text : texts) {
        if (std::optional<Json> list = bandList(text)) lists.push_back(std::move(*list));
    }
    if (lists.empty()) return first;
    Json result = lists.front();
    for (Json& band : result) {
        const std::string* id = bandID(band);
        if (id == nullptr) continue;
        std::vector<double> gains;
        for (const Json& list : lists) {
            for (const Json& other : list) {
                const std::string* otherID = bandID(other);
                if (otherID == nullptr || *otherID != *id) continue;
                if (const std::optional<double> gain = bandGain(other)) gains.push_back(*gain);
                break;
            }
        }
        if (!gains.empty()) band["gain"] = median(std::move(gains));
    }
    return written(result).value_or(first);
}

std::string blendAlbumEQJSON(const std::string& base, const std::string& toward, double amount) {
    std::optional<Json> baseList = bandList(base);
    const std::optional<Json> towardList = bandList(toward);
    if (!baseList || !towardList) return base;
    std::map<std::string, double> towardGains;
    for (const Json& band : *towardList) {
        const std::string* id = bandID(band);
        const std::optional<double> gain = bandGain(band);
        if (id != nullptr && gain) towardGains.emplace(*id, *gain);  // the first of a repeated id counts
    }
    for (Json& band : *baseList) {
        const std::string* id = bandID(band);
        const std::optional<double> gain = bandGain(band);
        if (id == nullptr || !gain) continue;
        const auto it = towardGains.find(*id);
        if (it == towardGains.end()) continue;
        band["gain"] = *gain + amount * (it->second - *gain);
    }
    return written(*baseList).value_or(base);
}

MasterRenderRequest albumCohesionTarget(const std::vector<MasterRenderRequest>& requests,
                                        const MasterRenderRequest& anchor, bool manualAnchor) {
    MasterRenderRequest result = anchor;
    if (requests.empty()) return result;
    const double w = manualAnchor ? 0.48 : 0.18;
    for (const RequestNumber field : kCohesionFields) {
        std::vector<double> values;
        for (const MasterRenderRequest& r : requests) {
            if (std::isfinite(r.*field)) values.push_back(r.*field);
        }
        const double m = median(std::move(values));
        result.*field = m + w * (anchor.*field - m);
    }
    std::vector<std::string> eqs;
    for (const MasterRenderRequest& r : requests) eqs.push_back(r.eqJSON);
    result.eqJSON = medianAlbumEQJSON(eqs);
    if (manualAnchor) result.eqJSON = blendAlbumEQJSON(result.eqJSON, anchor.eqJSON, 0.48);
    return result;
}

double albumContextCompatibility(const model::Analysis* a, const model::Analysis* b,
                                 const AlbumContextReader& reader) {
    if (a == nullptr || b == nullptr || !a->musicContext || !b->musicContext) return 0.65;
    const smart::GenreProbabilities pa = reader(*a).probabilities;
    const smart::GenreProbabilities pb = reader(*b).probabilities;
    const auto probability = [](const smart::GenreProbabilities& p, model::MusicGenreFamily family) {
        const auto it = p.find(family);
        return it == p.end() ? 0.0 : it->second;
    };
    double dot = 0.0;
    double lengthA = 0.0;
    double lengthB = 0.0;
    for (const model::MusicGenreFamily family : smart::ALL_FAMILIES) {
        const double x = probability(pa, family);
        const double y = probability(pb, family);
        dot += x * y;
        lengthA += x * x;
        lengthB += y * y;
    }
    const double cosine = dot / std::max(std::sqrt(lengthA) * std::sqrt(lengthB), 0.000001);
    return limited(cosine, 0.0, 1.0);
}

AlbumProfile rebuildAlbumProfile(const std::vector<AlbumAnalysedTrack>& tracks, const AlbumContextReader& reader) {
    std::map<model::MusicGenreFamily, double> scores;
    for (const model::MusicGenreFamily family : smart::ALL_FAMILIES) scores[family] = 0.0;
    std::map<std::string, int> tagCounts;
    double totalWeight = 0.0;
    for (const AlbumAnalysedTrack& t : tracks) {
        const model::Analysis& analysis = t.snapshot->analysis;
        if (!analysis.musicContext) continue;
        const AlbumTrackContext context = reader(analysis);
        const double weight = std::max(context.confidence, 0.15);
        for (const auto& [family, probability] : context.probabilities) scores[family] += weight * probability;
        for (const std::string& tag : context.tags) ++tagCounts[tag];
        totalWeight += weight;
    }
    scores.erase(model::MusicGenreFamily::unknown);

    AlbumProfile profile;
    // The best score in the families' order, the earlier family on equal scores.
    std::optional<model::MusicGenreFamily> best;
    for (const model::MusicGenreFamily family : smart::ALL_FAMILIES) {
        const auto it = scores.find(family);
        if (it == scores.end()) continue;
        if (!best || it->second > scores[*best]) best = family;
    }
    if (best) {
        profile.label = std::string(smart::label(*best));
        profile.notes.push_back("Release profile: " + *profile.label);
    }
    if (!tagCounts.empty()) {
        std::vector<std::pair<std::string, int>> ranked(tagCounts.begin(), tagCounts.end());  // text order
        std::stable_sort(ranked.begin(), ranked.end(),
                         [](const auto& x, const auto& y) { return x.second > y.second; });
        std::string note = ranked[0].first;
        if (ranked.size() > 1) note += " \u00B7 " + ranked[1].first;
        profile.notes.push_back(std::move(note));
    }
    if (totalWeight == 0.0) {
        profile.notes.emplace_back("Genre profile is uncertain; cohesion relies on measured tone and dynamics.");
    }
    return profile;
}

MasterRenderRequest makeAlbumSmartRequest(const AlbumAnalysisSnapshot& snapshot, const std::string& input,
                                          const std::string& output, const std::string& targetID,
                                          double targetLUFS) {
    const model::Analysis& analysis = snapshot.analysis;
    const std::optional<model::Suggestion>& suggestion = analysis.suggestion;
    const std::string preset = suggestion ? suggestion->preset : std::string("universal");
    MasterRenderRequest r = MasterRenderRequest::albumNeutral(input, output, targetID, preset);
    r.analysisJSON = snapshot.raw;
    r.targetLUFSOverride = targetLUFS;
    r.intensity = suggestion ? suggestion->intensity : 1.0;

    // A suggestion's field, or its default when the field or the whole suggestion is absent.
    const auto value = [&](auto member, auto otherwise) { return suggested(suggestion, member, otherwise); };
    using S = model::Suggestion;
    r.inputGainDB = value(&S::inputGainDB, 0.0);
    r.compression = value(&S::compression, 0.35);
    r.compressionMode = value(&S::compressionMode, std::string("glue"));
    r.compression2 = limited(value(&S::compression2, 0.0), 0.0, 1.0);
    r.compressionMode2 = value(&S::compressionMode2, std::string("glue"));
    r.bassControlAmount = value(&S::bassControlAmount, 0.0);
    r.bassControlFreq = value(&S::bassControlFreq, 120.0);
    r.bassControlMaxReductionDB = value(&S::bassControlMaxReductionDB, 3.0);
    r.bassControlResponse = model::fromWord<model::LowEndResponse>(value(&S::bassControlResponse, std::string()))
                                .value_or(model::LowEndResponse::natural);
    r.limiterPushDB = limited(value(&S::limiterPushDB, 0.0), 0.0, 6.0);
    r.limiterReleaseStyle = value(&S::limiterReleaseStyle, std::string("clean"));
    r.limiterArchitecture = value(&S::limiterArchitecture, std::string()) == "adaptive"
                                ? model::LimiterArchitecture::adaptive
                                : model::LimiterArchitecture::classic;
    r.bassMono = value(&S::bassMono, 0.0);
    r.drive = value(&S::drive, 0.0);
    r.driveCharacter = value(&S::driveCharacter, std::string("transformer"));
    r.colorMix = limited(value(&S::colorMix, 1.0), 0.0, 1.0);
    r.colorDrive2x = value(&S::colorDrive2x, false);
    r.saturatorAutoGain = value(&S::saturatorAutoGain, true);
    if (suggestion && suggestion->saturatorOversample) {
        const int factor = *suggestion->saturatorOversample;
        if (factor == 1 || factor == 2 || factor == 4) r.saturatorOversample = factor;
    }
    r.saturatorMultiband = value(&S::saturatorMultiband, false);
    if (r.saturatorMultiband) r.saturatorBands = model::saturatorSeeded(r.drive, r.driveCharacter, r.colorDrive2x);
    r.analogDepth = limited(value(&S::analogDepth, 0.0), 0.0, 1.0);
    r.analogWeight = limited(value(&S::analogWeight, 0.55), 0.0, 1.0);
    r.analogDimension = limited(value(&S::analogDimension, 0.35), 0.0, 1.0);
    r.analogMotion = limited(value(&S::analogMotion, 0.45), 0.0, 1.0);
    r.analogDepthEra = model::fromWord<model::AnalogDepthEra>(value(&S::analogDepthEra, std::string()))
                           .value_or(model::AnalogDepthEra::console);
    r.analogDepthDrive2x = value(&S::analogDepthDrive2x, false);
    r.soothe = limited(value(&S::soothe, 0.0), 0.0, 1.0);
    r.sootheMode = value(&S::sootheMode, std::string("balanced"));
    r.sootheResponse = value(&S::sootheResponse, std::string("balanced"));
    r.sootheMaxReductionDB = limited(value(&S::sootheMaxReductionDB, 6.0), 1.0, 12.0);
    r.sootheLowHz = limited(value(&S::sootheLowHz, 2000.0), 500.0, 18000.0);
    r.sootheHighHz = limited(value(&S::sootheHighHz, 16000.0), r.sootheLowHz + 100.0, 22000.0);
    r.sootheSelectivity = limited(value(&S::sootheSelectivity, 0.5), 0.0, 1.0);
    r.sootheStereo = value(&S::sootheStereo, std::string("linked"));
    r.sootheMidOnly = r.sootheStereo == "mid";
    r.air = limited(value(&S::air, 0.0), 0.0, 1.0);
    r.airSelectivity = limited(value(&S::airSelectivity, 0.5), 0.0, 1.0);
    r.airMaxReductionDB = limited(value(&S::airMaxReductionDB, 6.0), 0.5, 12.0);
    r.deMud = limited(value(&S::deMud, 0.0), 0.0, 1.0);
    r.deEss = limited(value(&S::deEss, 0.0), 0.0, 1.0);
    r.dcRemove = value(&S::dcRemove, true);
    r.subRumble = limited(value(&S::subRumble, 0.0), 0.0, 1.0);
    r.clickPop = limited(value(&S::clickPop, 0.0), 0.0, 1.0);
    r.harshness = limited(value(&S::harshness, 0.0), 0.0, 1.0);
    r.truePeakSafetyLock = value(&S::truePeakSafetyLock, true);
    r.impactLowAttack = value(&S::impactLowAttack, 0.0);
    r.impactLowSustain = value(&S::impactLowSustain, 0.0);
    r.impactMidAttack = value(&S::impactMidAttack, 0.0);
    r.impactMidSustain = value(&S::impactMidSustain, 0.0);
    r.impactHighAttack = value(&S::impactHighAttack, 0.0);
    r.impactHighSustain = value(&S::impactHighSustain, 0.0);

    // Stereo: the style's band recommendation for the suggested width, nudged by the advisor;
    // the overall width stays neutral because the bands carry it.
    const model::AnalysisFocus focus = model::analysisFocus(analysis);
    const model::StereoBandWidths widths =
        settings::recommendedStereoBands(value(&S::widthPct, 100.0), r.bassMono, focus, preset);
    r.widthPct = 100.0;
    r.widthLowPct = limited(widths.low + value(&S::aiLowWidthDelta, 0.0), 60.0, 150.0);
    r.widthLowMidPct = limited(widths.lowMid + value(&S::aiLowMidWidthDelta, 0.0), 60.0, 150.0);
    r.widthHighMidPct = limited(widths.highMid + value(&S::aiHighMidWidthDelta, 0.0), 60.0, 150.0);
    r.widthHighPct = limited(widths.high + value(&S::aiHighWidthDelta, 0.0), 60.0, 150.0);

    // Dynamic EQ. An older suggestion without a presence band gives its upper-middle amount to
    // the presence band, where the four-band layout had it.
    r.dynEqLowAmt = value(&S::dynEqLowAmt, 0.0);
    r.dynEqLowMidAmt = value(&S::dynEqLowMidAmt, 0.0);
    r.dynEqMidAmt = value(&S::dynEqMidAmt, 0.0);
    r.dynEqHighAmt = value(&S::dynEqHighAmt, 0.0);
    if (suggestion && suggestion->dynEqPresenceAmt) {
        r.dynEqPresenceAmt = *suggestion->dynEqPresenceAmt;
        r.dynEqHighMidAmt = value(&S::dynEqHighMidAmt, 0.0);
    } else {
        r.dynEqPresenceAmt = value(&S::dynEqHighMidAmt, 0.0);
        r.dynEqHighMidAmt = 0.0;
    }
    namespace bands = model::DynamicEQBands;
    const model::Suggestion none{};
    const model::Suggestion& s = suggestion ? *suggestion : none;
    r.dynEqSensitivity = bands::expandFour(s.dynEqSensitivity, bands::DEFAULT_SENSITIVITY);
    r.dynEqRangeDB = bands::expandFour(s.dynEqRangeDB, bands::DEFAULT_RANGE_DB);
    r.dynEqResponse = bands::expandFour(s.dynEqResponse, bands::DEFAULT_RESPONSE);
    r.dynEqQ = bands::expandFour(s.dynEqQ, bands::DEFAULT_Q);
    r.dynEqFreq = bands::expandFour(s.dynEqFreq, bands::DEFAULT_FREQS);
    r.dynEqType = bands::expandFour(std::optional(wordsAs(s.dynEqType, model::DynamicEQBandType::bell)),
                                    bands::DEFAULT_TYPES);
    r.dynEqMode = bands::expandFour(std::optional(wordsAs(s.dynEqMode, model::DynamicEQBandMode::dynamic)),
                                    bands::DEFAULT_MODE);

    // Tone EQ: the engine's tonal plan, else the Smart curve for the measured balance; a genre
    // tone target then offsets the shaping bands (never the pass filters) within +-4.8 dB.
    std::vector<model::EQBandParam> eq;
    if (analysis.tonalPlan) {
        eq = settings::eqBandsFromTonalPlan(*analysis.tonalPlan);
    } else {
        const settings::PresetEQ style = settings::presetEQ(preset);
        eq = smart::smartAdaptiveEQBands(focus, smart::SmartStyleEQ{style.gains, style.hpFreq, style.lpFreq}, preset);
    }
    if (analysis.toneTarget) {
        const std::map<std::string, double> offsets = model::GenreToneTarget::eqGainOffsets(*analysis.toneTarget);
        for (model::EQBandParam& band : eq) {
            if (band.type == model::EQBandType::highpass || band.type == model::EQBandType::lowpass) continue;
            const auto it = offsets.find(band.id);
            if (it != offsets.end()) band.gain = limited(it->second + band.gain, -4.8, 4.8);
        }
    }
    r.eqJSON = model::exportEQJSON(eq);
    return r;
}

MasterRenderRequest blendAlbumRequest(const MasterRenderRequest& request, const MasterRenderRequest& target,
                                      double cohesion) {
    MasterRenderRequest r = request;
    const double c = std::isnan(cohesion) ? 0.0 : limited(cohesion, 0.0, 1.0);
    for (const BlendField& f : kBlendFields) {
        const double own = request.*(f.field);
        r.*(f.field) = own + c * (target.*(f.field) - own) * f.weight;
    }
    r.eqJSON = blendAlbumEQJSON(request.eqJSON, target.eqJSON, c * 0.32);
    return r;
}

AlbumPlan rebuildAlbumPlan(const std::vector<AlbumTrack>& tracks,
                           const std::map<model::Uuid, AlbumAnalysisSnapshot>& cache, const AlbumPlanSettings& settings,
                           const std::string& tempFolder, const AlbumContextReader& reader) {
    AlbumPlan plan;
    const std::vector<AlbumAnalysedTrack> pairs = analysedTracks(tracks, cache);
    if (pairs.empty()) return plan;
    plan.analysed = true;

    const double target = albumTargetLUFS(settings.targetID);
    std::vector<double> sources;
    for (const AlbumAnalysedTrack& p : pairs) sources.push_back(p.snapshot->analysis.lufs);
    std::vector<double> sorted = sources;
    std::sort(sorted.begin(), sorted.end());
    // The 75th percentile, rounded down: the loud end of the album without its loudest outlier.
    const auto position = static_cast<std::size_t>(std::floor(0.75 * static_cast<double>(sorted.size() - 1)));
    const double reference = sorted[position];

    const bool cohesionMode = settings.processing == model::AlbumProcessingMode::smartAlbumCohesion;
    const auto chosen = std::find_if(pairs.begin(), pairs.end(), [&](const AlbumAnalysedTrack& p) {
        return settings.anchorTrackID && p.track->id == *settings.anchorTrackID;
    });
    plan.resolvedAnchor = chosen != pairs.end() ? std::optional(chosen->track->id) : representativeAlbumTrack(pairs);

    const double factor =
        settings.cohesion >= 0.0 ? 1.0 - 0.35 * std::min(settings.cohesion, 1.0) : 1.0;
    std::vector<double> planned;
    for (const AlbumAnalysedTrack& p : pairs) {
        const double source = p.snapshot->analysis.lufs;
        double proposed = target;
        if (settings.loudness == model::AlbumLoudnessMode::albumRelative) {
            proposed = cohesionMode ? target + limited((source - reference) * factor, -9.0, 1.5)
                                    : target + (source - reference);
        }
        plan.proposedLUFS[p.track->id] = proposed;
        planned.push_back(proposed);
    }

    if (settings.processing != model::AlbumProcessingMode::currentSettings) {
        for (const AlbumAnalysedTrack& p : pairs) {
            const std::string output =
                (std::filesystem::path(tempFolder) / ("velmar_album_plan_" + p.track->id.text() + ".wav")).string();
            plan.requests[p.track->id] = makeAlbumSmartRequest(*p.snapshot, p.track->url, output, settings.targetID,
                                                               plan.proposedLUFS[p.track->id]);
        }
    }

    if (cohesionMode && plan.resolvedAnchor && plan.requests.count(*plan.resolvedAnchor) > 0) {
        const model::Uuid anchorID = *plan.resolvedAnchor;
        std::vector<MasterRenderRequest> all;
        for (const auto& [id, request] : plan.requests) all.push_back(request);
        const MasterRenderRequest cohesionTarget =
            albumCohesionTarget(all, plan.requests.at(anchorID), settings.anchorTrackID.has_value());
        const auto cached = [&](const model::Uuid& id) -> const model::Analysis* {
            const auto it = cache.find(id);
            return it == cache.end() ? nullptr : &it->second.analysis;
        };
        for (auto& [id, request] : plan.requests) {
            if (id == anchorID) continue;
            const double compatibility = albumContextCompatibility(cached(id), cached(anchorID), reader);
            const double amount = (0.42 * compatibility + 0.58) * settings.cohesion;
            request = blendAlbumRequest(request, cohesionTarget, amount);
        }
    }

    const auto [sourceLow, sourceHigh] = std::minmax_element(sources.begin(), sources.end());
    const auto [plannedLow, plannedHigh] = std::minmax_element(planned.begin(), planned.end());
    plan.sourceSpread = *sourceHigh - *sourceLow;
    plan.plannedSpread = *plannedHigh - *plannedLow;
    plan.profile = rebuildAlbumProfile(pairs, reader);

    for (const AlbumAnalysedTrack& p : pairs) {
        plan.warnings[p.track->id] = albumWarnings(p.snapshot->analysis, plan.proposedLUFS[p.track->id]);
    }
    // Analysed songs all become ready, so only a song without an analysis can hold the batch.
    plan.preflightReady = pairs.size() == tracks.size();
    return plan;
}

}  // namespace velmar::document::albumplan
