// Reference matching: one reversible step that moves the tone EQ, the stereo widths, the
// dynamics and the loudness target towards the analysed reference, and the capture of a
// passage's average spectrum for spectrum matching (read off the main thread).
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <charconv>
#include <exception>
#include <map>

#include "document/app_model.h"
#include "playback/loading/spectrum_capture.h"

namespace velmar::document {
namespace {

using model::ReferenceMatchSection;

constexpr double MATCH_DEFAULT_AMOUNT = 0.65;
constexpr double MATCH_MIN_AMOUNT = 0.25;
constexpr double MATCH_MAX_AMOUNT = 1.0;
constexpr double CAPTURE_SECONDS = 20.0;

double clampedAmount(double amount) {
    if (std::isnan(amount)) return MATCH_MIN_AMOUNT;
    return std::clamp(amount, MATCH_MIN_AMOUNT, MATCH_MAX_AMOUNT);
}

// One tone step: the difference scaled by the amount (0.2..0.82), held to +-5 dB, rounded to a
// tenth (halves away from zero); steps under 0.3 dB are not worth a move.
double toneStep(double reference, double song, double amount) {
    double k = amount;
    if (std::isnan(k) || k < 0.2) k = 0.2;
    if (k > 0.82) k = 0.82;
    double d = std::clamp((reference - song) * k, -5.0, 5.0);
    d = std::round(d * 10.0) / 10.0;
    return std::abs(d) < 0.3 ? 0.0 : d;
}

double lowCorrelation(const model::AnalysisFocus& f) {
    return f.bandCorrelations ? f.bandCorrelations->low : f.correlation;
}
double lowMidCorrelation(const model::AnalysisFocus& f) {
    return f.bandCorrelations ? f.bandCorrelations->lowMid : f.correlation;
}
double highMidCorrelation(const model::AnalysisFocus& f) {
    return f.bandCorrelations ? f.bandCorrelations->highMid : f.correlation;
}
double highCorrelation(const model::AnalysisFocus& f) {
    return f.bandCorrelations ? f.bandCorrelations->high : f.correlation;
}

}  // namespace

void SongJob::toggleReferenceMatch() {
    if (store_.referenceProfileMatched() && referenceMatchSnapshot_) {
        checkpoint();
        const model::ReferenceMatchSnapshot snapshot = *referenceMatchSnapshot_;
        restoreReferenceMatchSnapshot(snapshot);
        setReferenceMatchSnapshot(std::nullopt);
        store_.setEqBandsBeforeReferenceMatch(std::nullopt);
        store_.setReferenceProfileMatched(false);
        setStatus("Reference profile off \u00b7 previous settings restored");
        return;
    }
    if (const std::optional<std::vector<model::EQBandParam>> before = store_.eqBandsBeforeReferenceMatch()) {
        checkpoint();
        store_.setEqBands(*before);
        store_.setEqBandsBeforeReferenceMatch(std::nullopt);
        setStatus("Reference match off \u00b7 EQ restored to where it was");
        return;
    }
    applyReferenceProfile();
}

void SongJob::applyReferenceProfile() {
    const std::optional<model::Analysis>& songAnalysis = store_.analysis();
    if (!songAnalysis) return;
    if (!referenceAnalysis_) return;
    const model::AnalysisFocus song = model::analysisFocus(*songAnalysis);
    const model::AnalysisFocus reference = model::analysisFocus(*referenceAnalysis_);
    const model::ReferenceMatchProfile profile = store_.referenceMatchProfile();
    if (profile.sections.empty()) return;

    checkpoint();
    setReferenceMatchSnapshot(captureReferenceMatchSnapshot());
    store_.setEqBandsBeforeReferenceMatch(store_.eqBands());
    const double a = clampedAmount(profile.amount);
    const auto has = [&](ReferenceMatchSection s) { return profile.sections.count(s) > 0; };

    if (has(ReferenceMatchSection::tone)) {
        store_.setEqBands(referenceMatchedEQ(store_.eqBands(), song.spectralBalance, reference.spectralBalance, a));
    }
    if (has(ReferenceMatchSection::stereo)) applyReferenceStereo(song, reference, a);
    if (has(ReferenceMatchSection::dynamics)) applyReferenceDynamics(song, reference, a);
    if (has(ReferenceMatchSection::loudness)) {
        // The loudest built-in target is never a match: it is not a delivery level.
        std::optional<model::MasterTarget> nearest;
        for (const model::MasterTarget& t : model::kTargets()) {
            if (t.id == "ultra") continue;
            if (!nearest || std::abs(t.lufs - reference.lufs) < std::abs(nearest->lufs - reference.lufs)) nearest = t;
        }
        if (nearest) store_.setTarget(*nearest);
        store_.setLimiterPushDB(
            std::clamp(store_.limiterPushDB() + (reference.lufs - song.lufs) * 0.08 * a, -0.5, 1.5));
    }
    store_.setReferenceProfileMatched(true);

    std::string names;
    for (ReferenceMatchSection s : {ReferenceMatchSection::tone, ReferenceMatchSection::dynamics,
                                    ReferenceMatchSection::stereo, ReferenceMatchSection::loudness}) {
        if (!has(s)) continue;
        if (!names.empty()) names += ", ";
        names += std::string(model::word(s));
    }
    setStatus("Reference profile matched \u00b7 " + names);
}

void SongJob::setReferenceMatchSection(model::ReferenceMatchSection section, bool enabled) {
    if (store_.referenceProfileMatched()) return;
    model::ReferenceMatchProfile profile = store_.referenceMatchProfile();
    if (enabled) profile.sections.insert(section);
    else profile.sections.erase(section);
    store_.setReferenceMatchProfile(profile);
}

void SongJob::setReferenceMatchAmount(double amount) {
    if (store_.referenceProfileMatched()) return;
    model::ReferenceMatchProfile profile = store_.referenceMatchProfile();
    profile.amount = std::clamp(std::isfinite(amount) ? amount : MATCH_DEFAULT_AMOUNT, MATCH_MIN_AMOUNT,
                                MATCH_MAX_AMOUNT);
    store_.setReferenceMatchProfile(profile);
}

model::ReferenceMatchSnapshot SongJob::captureReferenceMatchSnapshot() const {
    model::ReferenceMatchSnapshot s;
    s.eqBands = store_.eqBands();
    s.compression = store_.compression();
    s.compression2 = store_.compression2();
    s.impactLowAttack = store_.impactLowAttack();
    s.impactLowSustain = store_.impactLowSustain();
    s.impactMidAttack = store_.impactMidAttack();
    s.impactMidSustain = store_.impactMidSustain();
    s.impactHighAttack = store_.impactHighAttack();
    s.impactHighSustain = store_.impactHighSustain();
    s.widthPct = store_.widthPct();
    s.widthLowPct = store_.widthLowPct();
    s.widthLowMidPct = store_.widthLowMidPct();
    s.widthHighMidPct = store_.widthHighMidPct();
    s.widthHighPct = store_.widthHighPct();
    s.bassMono = store_.bassMono();
    s.targetID = store_.target().id;
    s.limiterPushDB = store_.limiterPushDB();
    return s;
}

void SongJob::restoreReferenceMatchSnapshot(const model::ReferenceMatchSnapshot& s) {
    store_.setEqBands(s.eqBands);
    store_.setCompression(s.compression);
    store_.setCompression2(s.compression2);
    store_.setImpactLowAttack(s.impactLowAttack);
    store_.setImpactLowSustain(s.impactLowSustain);
    store_.setImpactMidAttack(s.impactMidAttack);
    store_.setImpactMidSustain(s.impactMidSustain);
    store_.setImpactHighAttack(s.impactHighAttack);
    store_.setImpactHighSustain(s.impactHighSustain);
    store_.setWidthPct(s.widthPct);
    store_.setWidthLowPct(s.widthLowPct);
    store_.setWidthLowMidPct(s.widthLowMidPct);
    store_.setWidthHighMidPct(s.widthHighMidPct);
    store_.setWidthHighPct(s.widthHighPct);
    store_.setBassMono(s.bassMono);
    // An identifier no built-in target has keeps the current target.
    if (const std::optional<model::MasterTarget> target = model::MasterTarget::withID(s.targetID)) {
        store_.setTarget(*target);
    }
    store_.setLimiterPushDB(s.limiterPushDB);
}

std::vector<model::EQBandParam> SongJob::referenceMatchedEQ(const std::vector<model::EQBandParam>& bands,
                                                            const model::SpectralBalance& current,
                                                            const model::SpectralBalance& reference, double amount) {
    const auto lowOf = [](const model::SpectralBalance& b) { return 0.4 * b.sub + 0.6 * b.low; };
    const auto midOf = [](const model::SpectralBalance& b) { return 0.45 * b.mid + 0.55 * b.highMid; };
    // Presence is shared by two bands, each taking half of the rounded step.
    const double presence = toneStep(reference.presence, current.presence, amount) * 0.5;
    const std::map<std::string, double> gains = {
        {"ls", toneStep(lowOf(reference), lowOf(current), amount)},
        {"lm", toneStep(reference.lowMid, current.lowMid, amount)},
        {"m", toneStep(midOf(reference), midOf(current), amount)},
        {"pr", presence},
        {"hm", presence},
        {"hs", toneStep(reference.air, current.air, amount)},
    };
    std::vector<model::EQBandParam> out = bands;
    for (model::EQBandParam& band : out) {
        if (const auto it = gains.find(band.id); it != gains.end()) band.gain = it->second;
    }
    return out;
}

void SongJob::applyReferenceStereo(const model::AnalysisFocus& current, const model::AnalysisFocus& reference,
                                   double amount) {
    const double cs = lowCorrelation(current), cr = lowCorrelation(reference);
    const double low = std::clamp(store_.widthLowPct() + amount * (cs - cr) * 36.0, 76.0, 104.0);
    const double lowMid = std::clamp(
        store_.widthLowMidPct() + amount * (lowMidCorrelation(current) - lowMidCorrelation(reference)) * 36.0, 78.0,
        114.0);
    const double highMid = std::clamp(
        store_.widthHighMidPct() + amount * (highMidCorrelation(current) - highMidCorrelation(reference)) * 36.0,
        82.0, 126.0);
    const double high = std::clamp(
        store_.widthHighPct() + amount * (highCorrelation(current) - highCorrelation(reference)) * 36.0, 84.0, 130.0);
    store_.setWidthLowPct(low);
    store_.setWidthLowMidPct(lowMid);
    store_.setWidthHighMidPct(highMid);
    store_.setWidthHighPct(high);
    store_.setWidthPct((low + lowMid + highMid + high) / 4.0);
    // A reference with a clearly more mono low end raises the mono-bass point; never lowers it.
    if (cr > cs + 0.1) store_.setBassMono(std::max(store_.bassMono(), std::min((cr - cs) * 100.0 + 65.0, 110.0)));
}

void SongJob::applyReferenceDynamics(const model::AnalysisFocus& current, const model::AnalysisFocus& reference,
                                     double amount) {
    const double ls = current.loudnessRange.value_or(0.0);
    const double lr = reference.loudnessRange.value_or(ls);
    const double rangeTerm = lr > 0.0 && ls > 0.0 ? (ls - lr) * 0.012 : 0.0;
    const double delta =
        std::clamp((current.crestFactorDB - reference.crestFactorDB) * 0.022 + rangeTerm, -0.14, 0.16);
    store_.setCompression(std::clamp(store_.compression() + amount * delta, 0.0, 0.82));
    store_.setCompression2(std::clamp(store_.compression2() + amount * delta * 0.35, 0.0, 0.55));
    const double o = std::clamp(
        amount * (reference.onsetRate.value_or(0.0) - current.onsetRate.value_or(0.0)) * 0.018, -0.1, 0.1);
    store_.setImpactLowAttack(std::clamp(store_.impactLowAttack() + 0.75 * o, -0.45, 0.55));
    store_.setImpactMidAttack(std::clamp(store_.impactMidAttack() + o, -0.45, 0.55));
    store_.setImpactHighAttack(std::clamp(store_.impactHighAttack() + 0.75 * o, -0.4, 0.5));
}

void SongJob::captureMatchSpectrum(bool reference, double start) {
    if (store_.spectrumCaptureBusy()) return;
    const std::optional<std::string> file = reference ? store_.referenceURL() : effectiveInputURL();
    if (!file) return;
    const model::Uuid generation = model::Uuid::random();
    spectrumCaptureGeneration_ = generation;
    const std::optional<std::string> inputThen = effectiveInputURL();
    const std::optional<std::string> referenceThen = store_.referenceURL();
    store_.setSpectrumCaptureBusy(true);
    store_.setSpectrumCaptureMessage(reference ? "Capturing reference passage\u2026" : "Capturing source passage\u2026");

    QPointer<AppModel> guard(&model());
    const std::string path = *file;
    QThreadPool::globalInstance()->start([guard, path, start, generation, inputThen, referenceThen, reference] {
        std::optional<model::SpectrumSnapshot> snapshot;
        std::string failure;
        try {
            snapshot = playback::SpectrumCapture::read(path, start, CAPTURE_SECONDS);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        QMetaObject::invokeMethod(
            QThreadPool::globalInstance(),
            [guard, generation, inputThen, referenceThen, reference, snapshot = std::move(snapshot),
             failure = std::move(failure)] {
                if (!guard) return;
                AppModel& m = *guard;
                m.finishMatchSpectrumCapture(generation, inputThen, referenceThen, reference, snapshot, failure);
            },
            Qt::QueuedConnection);
    });
}

void SongJob::finishMatchSpectrumCapture(const model::Uuid& generation, const std::optional<std::string>& inputThen,
                                         const std::optional<std::string>& referenceThen, bool reference,
                                         const std::optional<model::SpectrumSnapshot>& snapshot,
                                         const std::string& failure) {
    // Another capture or a new session took over: its result is not this one's to show.
    if (spectrumCaptureGeneration_ != generation) return;
    store_.setSpectrumCaptureBusy(false);
    if (effectiveInputURL() != inputThen || store_.referenceURL() != referenceThen) {
        store_.setSpectrumCaptureMessage("Audio changed. Capture the new passage.");
        return;
    }
    if (!snapshot) {
        store_.setSpectrumCaptureMessage("Capture failed: " + failure);
        return;
    }
    checkpoint();
    model::PrecisionSettings precision = store_.precision();
    (reference ? precision.match.reference : precision.match.source) = *snapshot;
    store_.setPrecision(precision);
    // "%.1f" written with to_chars, so no locale turns the point into a comma.
    char digits[32];
    const auto written =
        std::to_chars(digits, digits + sizeof digits, snapshot->seconds, std::chars_format::fixed, 1);
    store_.setSpectrumCaptureMessage(std::string(reference ? "Reference" : "Source") + " captured \u00b7 " +
                                     std::string(digits, written.ptr) + " seconds");
}

}  // namespace velmar::document
