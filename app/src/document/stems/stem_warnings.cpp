// What a saved stem session is compared by (each stem's analysis token plus its audible EQ,
// compression and resonance, in rounded steps so that a nudge below a step is no change), and
// the warnings the Stems card shows under the stems with the user's dismissals of them.
#include <cmath>
#include <string>

#include "document/app_model.h"
#include "text/json_text.h"

namespace velmar::document {

namespace {

constexpr double STEM_SIGNATURE_COMPRESSION_ACTS = 0.01;
constexpr double STEM_SIGNATURE_RESONANCE_ACTS = 0.005;

// Whole numbers as digits; a value too large or not finite still gives a stable text.
std::string stemSignatureInteger(double value) {
    if (!std::isfinite(value) || std::abs(value) >= 9.0e18) return text::float_repr(value);
    return std::to_string(static_cast<long long>(value));
}

const char* stemSignatureKind(model::EQBandType type) {
    switch (type) {
    case model::EQBandType::highpass: return "highpass";
    case model::EQBandType::lowShelf: return "lowshelf";
    case model::EQBandType::bell: return "peak";
    case model::EQBandType::highShelf: return "highshelf";
    case model::EQBandType::lowpass: return "lowpass";
    }
    return "peak";
}

std::string stemSignatureEQ(const model::Stem& stem) {
    std::string out;
    for (const model::EQBandParam& band : stem.activeEQ()) {
        // Half a decibel steps; a shelf or bell that rounds to flat says nothing.
        const double gain = std::round(band.gain * 2.0) * 0.5;
        if (!band.isFilter() && gain == 0.0) continue;
        if (!out.empty()) out += ',';
        out += std::string(stemSignatureKind(band.type)) + ":" + stemSignatureInteger(std::round(band.freq)) + ":" +
               text::float_repr(gain);
    }
    return out;
}

// Twentieths of the amount.
std::string stemSignatureAmount(double amount) { return text::float_repr(std::round(amount * 20.0) / 20.0); }

}  // namespace

std::string StemsJob::stemSignatureEntry(const model::Stem& stem) {
    std::string compression;
    if (stem.compression > STEM_SIGNATURE_COMPRESSION_ACTS) {
        compression = stemSignatureAmount(stem.compression) + "/" + stem.compressionMode;
    }
    std::string resonance;
    if (stem.resonance > STEM_SIGNATURE_RESONANCE_ACTS) {
        resonance = stemSignatureAmount(stem.resonance) + "/" + stem.resonanceMode + "/" +
                    stemSignatureInteger(std::trunc(stem.resonanceLowHz)) + "-" +
                    stemSignatureInteger(std::trunc(stem.resonanceHighHz));
    }
    return stemAnalysisToken(stem) + "|" + stemSignatureEQ(stem) + "|" + compression + "|" + resonance;
}

std::vector<std::string> StemsJob::stemSignature() const {
    std::vector<std::string> signature;
    signature.reserve(stems_.size());
    for (const model::Stem& stem : stems_) signature.push_back(stemSignatureEntry(stem));
    return signature;
}

std::vector<std::string> StemsJob::allStemWarnings() const {
    std::vector<std::string> warnings;
    if (stemReport_) warnings = stemReport_->warnings();
    if (pendingStemMemoryWarning_) warnings.push_back(*pendingStemMemoryWarning_);
    return warnings;
}

std::vector<std::string> StemsJob::visibleStemWarnings() const {
    std::vector<std::string> visible;
    for (std::string& warning : allStemWarnings()) {
        if (dismissedStemWarnings_.count(warning) == 0) visible.push_back(std::move(warning));
    }
    return visible;
}

void StemsJob::dismissStemWarning(const std::string& warning) {
    if (dismissedStemWarnings_.count(warning) != 0) return;
    modifyDismissedStemWarnings([&warning](std::set<std::string>& dismissed) { dismissed.insert(warning); });
}

void StemsJob::dismissAllStemWarnings() {
    const std::vector<std::string> warnings = allStemWarnings();
    modifyDismissedStemWarnings([&warnings](std::set<std::string>& dismissed) {
        dismissed.insert(warnings.begin(), warnings.end());
    });
}

}  // namespace velmar::document
