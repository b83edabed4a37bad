#include <QString>
#include <QUuid>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>

#include "headphones/headphone_profile.h"
#include "headphones/profile_text.h"
#include "model/documents/session_files.h"

namespace velmar::headphones {

namespace {

using Band = HeadphoneProfile::Band;

std::string describe(ImportError::Kind kind, int found, int limit) {
    switch (kind) {
        case ImportError::Kind::tooManyBands:
            return "That profile has " + std::to_string(found) + " filters; Velmar applies " + std::to_string(limit) +
                   ". The largest corrections were kept.";
        case ImportError::Kind::unreadable: return "That file is not an AutoEq ParametricEQ export.";
        case ImportError::Kind::noBands: return "No filter lines were found in that file.";
    }
    return {};
}

bool isLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == u'\u0085' || c == u'\u2028' ||
           c == u'\u2029';
}

// The number in at most 24 characters after the first `token`; none without the token.
std::optional<double> numberAfter(const QString& line, const QString& token) {
    const qsizetype at = line.indexOf(token);
    if (at < 0) return std::nullopt;
    return firstNumber(line.mid(at + token.size(), 24).toStdString());
}

}  // namespace

ImportError::ImportError(Kind kind, int found, int limit)
    : std::runtime_error(describe(kind, found, limit)), kind_(kind), found_(found), limit_(limit) {}

std::optional<double> firstNumber(std::string_view text) {
    const QString decoded = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    QString buffer;
    for (const char32_t c : decoded.toUcs4()) {
        const bool numeric = QChar::isNumber(c);
        const bool accepted = numeric || c == U'.' || (c == U'-' && buffer.isEmpty());
        if (accepted) buffer += QString::fromUcs4(&c, 1);
        else if (!buffer.isEmpty()) break;
    }
    // Read in C-locale notation over the whole buffer: a numeric character outside 0-9, two full
    // stops or a lone minus give no number.
    const std::string bytes = buffer.toStdString();
    if (bytes.empty()) return std::nullopt;
    if (!std::all_of(bytes.begin(), bytes.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; }))
        return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != bytes.data() + bytes.size()) return std::nullopt;
    return value;
}

AutoEqParse parseAutoEq(std::string_view text, std::string_view name) {
    const QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    std::vector<Band> filters;
    std::optional<double> preamp;
    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = start;
        while (end < all.size() && !isLineBreak(all[end].unicode())) ++end;
        const QString line = detail::trimmedSpaces(all.mid(start, end - start));
        // CR LF is one break.
        start = end + ((end + 1 < all.size() && all[end] == u'\r' && all[end + 1] == u'\n') ? 2 : 1);
        if (line.isEmpty()) continue;
        if (line.startsWith(u"preamp", Qt::CaseInsensitive)) {
            if (const auto value = firstNumber(line.toStdString())) preamp = value;
            continue;
        }
        if (!line.startsWith(u"filter", Qt::CaseInsensitive)) continue;
        const QString upper = line.toUpper();
        if (!upper.contains(u" ON ")) continue;
        EQBandType type;
        if (upper.contains(u" PK ")) type = EQBandType::bell;
        else if (upper.contains(u" LSC ") || upper.contains(u" LS ")) type = EQBandType::lowShelf;
        else if (upper.contains(u" HSC ") || upper.contains(u" HS ")) type = EQBandType::highShelf;
        else continue;
        const auto frequency = numberAfter(upper, QStringLiteral(" FC "));
        if (!frequency) continue;
        const auto gain = numberAfter(upper, QStringLiteral(" GAIN "));
        if (!gain) continue;
        const double q = numberAfter(upper, QStringLiteral(" Q ")).value_or(HEADPHONE_SHELF_Q);
        const bool accepted = std::isfinite(*frequency) && std::isfinite(*gain) && std::isfinite(q) &&
                              *frequency > 10.0 && *frequency < 22000.0 && q > 0.05 && q <= 30.0 &&
                              std::abs(*gain) <= 24.0;
        if (accepted) filters.push_back(Band{type, *frequency, *gain, q});
    }
    if (filters.empty()) throw ImportError(ImportError::Kind::noBands);

    AutoEqParse result;
    if (filters.size() > static_cast<std::size_t>(HEADPHONE_MAX_BANDS)) {
        const int found = static_cast<int>(filters.size());
        std::stable_sort(filters.begin(), filters.end(),
                         [](const Band& a, const Band& b) { return std::abs(a.gainDB) > std::abs(b.gainDB); });
        filters.resize(HEADPHONE_MAX_BANDS);
        std::stable_sort(filters.begin(), filters.end(),
                         [](const Band& a, const Band& b) { return a.frequency < b.frequency; });
        result.notice = ImportError(ImportError::Kind::tooManyBands, found, HEADPHONE_MAX_BANDS);
    }
    HeadphoneProfile& profile = result.profile;
    const QString shown = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    profile.id = "autoeq-" + shown.toLower().replace(u' ', u'-').toStdString();
    profile.name = std::string(name);
    profile.source = ProfileSource::autoEq;
    profile.preampDB = preamp.value_or(0.0);
    profile.bands = std::move(filters);
    profile.measurementSource.clear();
    profile.measurementRig.clear();
    profile.formFactor = FormFactor::overEar;
    return result;
}

AutoEqParse importAutoEqText(const std::string& bytes, std::string_view name) {
    if (!detail::isUtf8(bytes)) throw ImportFileError();
    AutoEqParse result = parseAutoEq(bytes, name);
    result.profile.id = "imported-" + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    result.profile.measurementSource = "Imported AutoEq";
    result.profile.measurementRig = "User-supplied profile";
    if (!result.profile.isValidForMonitoring()) throw ImportError(ImportError::Kind::unreadable);
    return result;
}

AutoEqParse importAutoEqFile(const std::string& path) {
    QByteArray bytes;
    try {
        bytes = model::secureReadFile(QString::fromStdString(path), AUTOEQ_FILE_LIMIT);
    } catch (const std::exception&) {
        throw ImportFileError();
    }
    const std::string fileName = std::filesystem::path(path).stem().string();
    return importAutoEqText(bytes.toStdString(), fileName);
}

}  // namespace velmar::headphones
