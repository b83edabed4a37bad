#include "headphones/headphone_profile.h"
#include "headphones/profile_text.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>

#include "model/records/graphemes.h"

namespace velmar::headphones {

namespace {

using Band = HeadphoneProfile::Band;

bool finite(const Band& band) {
    return std::isfinite(band.frequency) && std::isfinite(band.gainDB) && std::isfinite(band.q);
}

// The sweep of the peak boost: 20 Hz .. 20 kHz, 80 points a decade.
double sweepFrequency(int index) { return 20.0 * std::pow(1000.0, static_cast<double>(index) / 240.0); }

}  // namespace

const HeadphoneProfile& HeadphoneProfile::none() {
    static const HeadphoneProfile profile;
    return profile;
}

const std::vector<HeadphoneProfile>& HeadphoneProfile::builtIns() {
    static const std::vector<HeadphoneProfile> profiles = [] {
        HeadphoneProfile tilt;
        tilt.id = "gentle-tilt";
        tilt.name = "Gentle tilt";
        tilt.preampDB = -3.0;
        tilt.bands = {{EQBandType::lowShelf, 105.0, 2.5, HEADPHONE_SHELF_Q},
                      {EQBandType::bell, 2600.0, -2.5, 1.1},
                      {EQBandType::bell, 6200.0, -2.0, 1.6},
                      {EQBandType::highShelf, 11000.0, 1.5, HEADPHONE_SHELF_Q}};
        HeadphoneProfile tame;
        tame.id = "tame-resonances";
        tame.name = "Tame peaks";
        tame.preampDB = -2.0;
        tame.bands = {{EQBandType::bell, 3300.0, -3.0, 2.2}, {EQBandType::bell, 8000.0, -2.5, 2.8}};
        return std::vector<HeadphoneProfile>{none(), tilt, tame};
    }();
    return profiles;
}

bool HeadphoneProfile::isValidForMonitoring() const {
    const qsizetype idLength = model::graphemeCount(QString::fromStdString(id));
    const qsizetype nameLength = model::graphemeCount(QString::fromStdString(name));
    if (idLength < 1 || idLength > 512 || nameLength < 1 || nameLength > 256) return false;
    if (!std::isfinite(preampDB) || preampDB < -48.0 || preampDB > 12.0) return false;
    if (bands.size() > static_cast<std::size_t>(HEADPHONE_MAX_BANDS)) return false;
    return std::all_of(bands.begin(), bands.end(), [](const Band& band) {
        return finite(band) && band.frequency >= 10.0 && band.frequency <= 22000.0 && std::abs(band.gainDB) <= 24.0 &&
               band.q >= 0.05 && band.q <= 30.0 &&
               (band.type == EQBandType::bell || band.type == EQBandType::lowShelf ||
                band.type == EQBandType::highShelf);
    });
}

double HeadphoneProfile::bandResponseDB(const Band& band, double frequency, double sampleRate) {
    const double fd = sampleRate >= 8000.0 ? sampleRate : 8000.0;
    const double top = 0.49 * fd;
    const double fc = std::isnan(band.frequency) ? top : std::max(std::min(band.frequency, top), 10.0);
    const double w0 = 2.0 * std::numbers::pi * fc / fd;
    const double g = std::clamp(std::isnan(band.gainDB) ? 0.0 : band.gainDB, -24.0, 24.0);
    const double A = std::pow(10.0, g / 40.0);
    const double qc = std::clamp(std::isnan(band.q) ? 0.05 : band.q, 0.05, 100.0);
    const double alpha = std::sin(w0) / (2.0 * qc);
    const double c = std::cos(w0);
    const double s = 2.0 * std::sqrt(A) * alpha;
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (band.type) {
        case EQBandType::highpass:
        case EQBandType::lowpass: {
            const double passAlpha = std::sin(w0) / 1.41421356236;
            if (band.type == EQBandType::highpass) {
                b0 = b2 = (1.0 + c) / 2.0;
                b1 = -(1.0 + c);
            } else {
                b0 = b2 = (1.0 - c) / 2.0;
                b1 = 1.0 - c;
            }
            a0 = 1.0 + passAlpha;
            a1 = -2.0 * c;
            a2 = 1.0 - passAlpha;
            break;
        }
        case EQBandType::bell:
            b0 = 1.0 + alpha * A;
            b1 = -2.0 * c;
            b2 = 1.0 - alpha * A;
            a0 = 1.0 + alpha / A;
            a1 = -2.0 * c;
            a2 = 1.0 - alpha / A;
            break;
        case EQBandType::lowShelf:
            b0 = A * ((A + 1) - (A - 1) * c + s);
            b1 = 2 * A * ((A - 1) - (A + 1) * c);
            b2 = A * ((A + 1) - (A - 1) * c - s);
            a0 = (A + 1) + (A - 1) * c + s;
            a1 = -2 * ((A - 1) + (A + 1) * c);
            a2 = (A + 1) + (A - 1) * c - s;
            break;
        case EQBandType::highShelf:
            b0 = A * ((A + 1) + (A - 1) * c + s);
            b1 = -2 * A * ((A - 1) + (A + 1) * c);
            b2 = A * ((A + 1) + (A - 1) * c - s);
            a0 = (A + 1) - (A - 1) * c + s;
            a1 = 2 * ((A - 1) - (A + 1) * c);
            a2 = (A + 1) - (A - 1) * c - s;
            break;
    }
    // The live filter keeps its coefficients in single precision.
    const double norm = std::max(a0, 1e-12);
    const double nb0 = static_cast<float>(b0 / norm), nb1 = static_cast<float>(b1 / norm),
                 nb2 = static_cast<float>(b2 / norm), na1 = static_cast<float>(a1 / norm),
                 na2 = static_cast<float>(a2 / norm);
    const double w = 2.0 * std::numbers::pi * frequency / sampleRate;
    const double nRe = nb0 + nb1 * std::cos(w) + nb2 * std::cos(2 * w);
    const double nIm = nb1 * std::sin(w) + nb2 * std::sin(2 * w);
    const double dRe = 1.0 + na1 * std::cos(w) + na2 * std::cos(2 * w);
    const double dIm = na1 * std::sin(w) + na2 * std::sin(2 * w);
    const double magnitude = std::hypot(nRe, nIm) / std::max(std::hypot(dRe, dIm), 1e-12);
    return 20.0 * std::log10(std::max(magnitude, 1e-12));
}

double HeadphoneProfile::peakBoostDB(double sampleRate) const {
    const double top = 0.49 * sampleRate;
    if (bands.empty() || !(top > 20.0)) return 0.0;
    double peak = 0.0;
    for (int i = 0; i <= 240; ++i) {
        const double f = sweepFrequency(i);
        if (i > 0 && f >= top) break;
        double sum = 0.0;
        for (const Band& band : bands) sum += bandResponseDB(band, f, sampleRate);
        peak = std::max(peak, sum);
    }
    return peak;
}

double HeadphoneProfile::safePreampDB() const { return std::min(preampDB, -peakBoostDB(48000.0)); }

// ---- Stored form ----

model::Json headphoneProfileToJson(const HeadphoneProfile& profile) {
    model::Json bands = model::Json::array();
    for (const Band& band : profile.bands) {
        bands.push_back(model::Json{{"type", std::string(model::word(band.type))},
                                    {"frequency", band.frequency},
                                    {"gainDB", band.gainDB},
                                    {"q", band.q}});
    }
    return model::Json{{"id", profile.id},
                       {"name", profile.name},
                       {"source", std::string(model::word(profile.source))},
                       {"preampDB", profile.preampDB},
                       {"bands", std::move(bands)},
                       {"measurementSource", profile.measurementSource},
                       {"measurementRig", profile.measurementRig},
                       {"formFactor", std::string(model::word(profile.formFactor))}};
}

namespace {

const model::Json& member(const model::Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) throw model::DecodeError(key, "is missing");
    return *found;
}

std::string text(const model::Json& object, const char* key) {
    const model::Json& value = member(object, key);
    if (!value.is_string()) throw model::DecodeError(key, "must be a string, not " + model::jsonKindName(value));
    return value.get<std::string>();
}

double number(const model::Json& object, const char* key) {
    const model::Json& value = member(object, key);
    if (!value.is_number()) throw model::DecodeError(key, "must be a number, not " + model::jsonKindName(value));
    return value.get<double>();
}

template <class E>
E wordOf(const model::Json& object, const char* key) {
    const std::string stored = text(object, key);
    const std::optional<E> value = model::fromWord<E>(stored);
    if (!value) throw model::DecodeError(key, "\"" + stored + "\" is not a known word");
    return *value;
}

}  // namespace

HeadphoneProfile headphoneProfileFromJson(const model::Json& json) {
    if (!json.is_object()) throw model::DecodeError("", "must be an object, not " + model::jsonKindName(json));
    HeadphoneProfile profile;
    profile.id = text(json, "id");
    profile.name = text(json, "name");
    profile.source = wordOf<ProfileSource>(json, "source");
    profile.preampDB = number(json, "preampDB");
    const model::Json& bands = member(json, "bands");
    if (!bands.is_array()) throw model::DecodeError("bands", "must be an array, not " + model::jsonKindName(bands));
    profile.bands.clear();
    for (std::size_t i = 0; i < bands.size(); ++i) {
        try {
            const model::Json& stored = bands[i];
            if (!stored.is_object())
                throw model::DecodeError("", "must be an object, not " + model::jsonKindName(stored));
            profile.bands.push_back(Band{wordOf<EQBandType>(stored, "type"), number(stored, "frequency"),
                                         number(stored, "gainDB"), number(stored, "q")});
        } catch (const model::DecodeError& error) {
            throw error.atIndex(i).within("bands");
        }
    }
    profile.measurementSource = text(json, "measurementSource");
    profile.measurementRig = text(json, "measurementRig");
    profile.formFactor = wordOf<FormFactor>(json, "formFactor");
    return profile;
}

// ---- The catalogue ----

namespace {

// A whole token in C-locale notation: optional sign, digits with an optional decimal point,
// optional exponent. Nothing before or after it; no "inf" or "nan".
std::optional<double> readCNumber(std::string_view token) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < token.size() && token[i] >= '0' && token[i] <= '9') ++i;
        return i - start;
    };
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
    std::size_t mantissa = digits();
    if (i < token.size() && token[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return std::nullopt;
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) ++i;
        if (digits() == 0) return std::nullopt;
    }
    if (i != token.size()) return std::nullopt;
    // std::from_chars takes no leading plus.
    const std::string_view body = token.front() == '+' ? token.substr(1) : token;
    double value = 0.0;
    const auto [end, error] = std::from_chars(body.data(), body.data() + body.size(), value);
    if (error != std::errc() || end != body.data() + body.size()) return std::nullopt;
    return value;
}

std::vector<std::string_view> splitKeepingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::vector<std::string_view> splitSkippingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> parts = splitKeepingEmpty(text, separator);
    std::erase_if(parts, [](std::string_view part) { return part.empty(); });
    return parts;
}

}  // namespace

std::vector<HeadphoneProfile> parseHeadphoneCatalogue(std::string_view text) {
    std::vector<HeadphoneProfile> profiles;
    profiles.reserve(9000);
    for (std::string_view row : splitKeepingEmpty(text, '\n')) {
        // A file written with CR LF line ends reads as one written with LF.
        if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
        if (row.empty()) continue;
        const std::vector<std::string_view> fields = splitKeepingEmpty(row, '\t');
        if (fields.size() != 5) continue;
        std::vector<Band> bands;
        for (std::string_view entry : splitSkippingEmpty(fields[4], ';')) {
            const std::vector<std::string_view> parts = splitSkippingEmpty(entry, ',');
            if (parts.size() != 4) continue;
            const auto frequency = readCNumber(parts[1]);
            const auto gain = readCNumber(parts[2]);
            const auto q = readCNumber(parts[3]);
            if (!frequency || !gain || !q) continue;
            EQBandType type;
            if (parts[0] == "P") type = EQBandType::bell;
            else if (parts[0] == "L") type = EQBandType::lowShelf;
            else if (parts[0] == "H") type = EQBandType::highShelf;
            else continue;
            bands.push_back(Band{type, *frequency, *gain, *q});
        }
        if (bands.empty()) continue;
        if (bands.size() > static_cast<std::size_t>(HEADPHONE_MAX_BANDS)) bands.resize(HEADPHONE_MAX_BANDS);
        HeadphoneProfile profile;
        profile.name = std::string(fields[0]);
        profile.measurementSource = std::string(fields[1]);
        profile.measurementRig = std::string(fields[2]);
        profile.id = "aeq:" + profile.measurementSource + ":" + profile.measurementRig + ":" + profile.name;
        profile.source = ProfileSource::autoEq;
        profile.preampDB = readCNumber(fields[3]).value_or(0.0);
        profile.bands = std::move(bands);
        if (profile.measurementRig.find("in-ear") != std::string::npos) profile.formFactor = FormFactor::inEar;
        else if (profile.measurementRig.find("earbud") != std::string::npos) profile.formFactor = FormFactor::earbud;
        else profile.formFactor = FormFactor::overEar;
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

std::vector<HeadphoneProfile> loadHeadphoneCatalogue(const std::vector<std::string>& resourceRoots) {
    for (const std::string& root : resourceRoots) {
        const std::filesystem::path path = std::filesystem::path(root) / HEADPHONE_CATALOGUE_PATH;
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) continue;
        std::ifstream file(path, std::ios::binary);
        if (!file) return {};
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (file.bad() || !detail::isUtf8(bytes)) return {};
        return parseHeadphoneCatalogue(bytes);
    }
    return {};
}

std::vector<std::string> headphoneResourceRoots() {
    std::vector<std::string> roots;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error && program.has_parent_path()) {
        roots.push_back((program.parent_path() / ".." / "share" / "velmar").lexically_normal().string());
        roots.push_back((program.parent_path() / "resources").lexically_normal().string());
    }
    return roots;
}

const std::vector<HeadphoneProfile>& HeadphoneProfile::catalogue() {
    static const std::vector<HeadphoneProfile> profiles = loadHeadphoneCatalogue(headphoneResourceRoots());
    return profiles;
}

std::vector<HeadphoneProfile> searchHeadphoneProfiles(const std::vector<HeadphoneProfile>& pool,
                                                      std::string_view query,
                                                      std::optional<FormFactor> formFactor, int limit) {
    std::vector<HeadphoneProfile> result;
    if (limit <= 0) return result;
    const QString q = detail::trimmedSpaces(QString::fromUtf8(query.data(), static_cast<qsizetype>(query.size()))).toLower();
    const auto inPool = [&](const HeadphoneProfile& profile) {
        return !formFactor || profile.formFactor == *formFactor;
    };
    if (q.isEmpty()) {
        for (const HeadphoneProfile& profile : pool) {
            if (static_cast<int>(result.size()) >= limit) break;
            if (inPool(profile)) result.push_back(profile);
        }
        return result;
    }
    const QStringList words = q.split(u' ', Qt::SkipEmptyParts);
    struct Match {
        int rank;
        qsizetype nameLength;
        const HeadphoneProfile* profile;
    };
    std::vector<Match> matches;
    for (const HeadphoneProfile& profile : pool) {
        if (!inPool(profile)) continue;
        const QString name = QString::fromStdString(profile.name);
        const QString lowerName = name.toLower();
        const QString searchText = lowerName + u' ' + QString::fromStdString(profile.measurementSource).toLower();
        if (!std::all_of(words.begin(), words.end(), [&](const QString& word) { return searchText.contains(word); }))
            continue;
        const int rank = searchText.startsWith(q) ? 0 : lowerName.contains(q) ? 1 : 2;
        matches.push_back(Match{rank, model::graphemeCount(name), &profile});
    }
    std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        return a.nameLength < b.nameLength;
    });
    for (const Match& match : matches) {
        if (static_cast<int>(result.size()) >= limit) break;
        result.push_back(*match.profile);
    }
    return result;
}

std::vector<HeadphoneProfile> HeadphoneProfile::search(std::string_view query, std::optional<FormFactor> formFactor,
                                                       int limit) {
    return searchHeadphoneProfiles(catalogue(), query, formFactor, limit);
}

}  // namespace velmar::headphones
