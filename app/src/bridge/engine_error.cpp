#include "bridge/engine_error.h"

#include <signal.h>
#include <string.h>

#include <array>

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

namespace velmar::bridge {
namespace {

constexpr std::size_t MAX_TYPE_LENGTH = 80;

// Lines of a call-stack dump and its joining lines, never the failure itself.
constexpr std::array<const char16_t*, 5> SKIPPED_PREFIXES = {
    u"[PYI-",
    u"Traceback (most recent call last)",
    u"File \"",
    u"During handling of",
    u"The above exception",
};

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

bool isLineBreak(char32_t c) {
    return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

// Trims white space other than line breaks (spaces, tabs and the other Unicode blanks).
QString trimBlanks(const QString& text) {
    const QList<uint> codes = text.toUcs4();
    qsizetype first = 0;
    qsizetype last = codes.size();
    auto blank = [](uint c) { return QChar::isSpace(static_cast<char32_t>(c)) && !isLineBreak(c); };
    while (first < last && blank(codes[first])) ++first;
    while (last > first && blank(codes[last - 1])) --last;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(codes.constData() + first), last - first);
}

bool isSkipped(const QString& line) {
    for (const char16_t* prefix : SKIPPED_PREFIXES) {
        if (line.startsWith(QString::fromUtf16(prefix))) return true;
    }
    return false;
}

const std::string MISSING_ENGINE = "The bundled mastering engine is missing. Please reinstall Velmar.";

// Whether a standard-error text holds an exception line among the lines the readable form
// reads (the last one of them decides that form).
bool namesAFailure(std::string_view text) {
    const QStringList pieces = fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        const QString line = piece.trimmed();
        if (line.isEmpty() || isSkipped(line)) continue;
        if (EngineError::parseException(line.toStdString())) return true;
    }
    return false;
}

}  // namespace

EngineError::EngineError(Kind kind, std::string value, int stoppedBy)
    : kind_(kind), value_(std::move(value)), stoppedBy_(stoppedBy) {
    description_ = errorDescription();
}

std::string EngineError::errorDescription() const {
    switch (kind_) {
        case Kind::engineNotFound: return MISSING_ENGINE;
        case Kind::processFailed:
            // A stopped engine's log ends wherever its work was ("Analyzed: ..."): that line is
            // no failure, and a user reading it could not tell what went wrong.
            if (stoppedBy_ != 0 && !namesAFailure(value_)) return "Engine error: " + stoppedText(stoppedBy_);
            return "Engine error: " + readableProcessError(value_);
        case Kind::badJSON: return "Could not parse engine output: " + value_;
    }
    return {};
}

std::string EngineError::readableProcessError(std::string_view text) {
    const QStringList pieces = fromUtf8(text).split(u'\n', Qt::SkipEmptyParts);
    QStringList kept;
    for (const QString& piece : pieces) {
        const QString line = piece.trimmed();
        if (line.isEmpty() || isSkipped(line)) continue;
        kept.append(line);
    }
    if (kept.isEmpty()) return std::string(text);
    for (qsizetype i = kept.size() - 1; i >= 0; --i) {
        const std::string line = kept[i].toStdString();
        const auto exception = parseException(line);
        if (!exception) continue;
        const auto& [type, message] = *exception;
        if (auto sentence = plainLanguage(type, message)) return *sentence;
        // The class of the engine's exception means nothing to the user; its message may.
        if (message.empty()) return UNEXPLAINED;
        return message;
    }
    return kept.last().toStdString();
}

std::string EngineError::stoppedText(int signal) {
    const char* name = signal > 0 ? ::sigabbrev_np(signal) : nullptr;
    const std::string shown = name != nullptr ? "SIG" + std::string(name) : "signal " + std::to_string(signal);
    std::string text = "The engine was stopped before it finished (" + shown + ").";
    if (signal == SIGKILL) text += " The computer may have run out of memory: close other apps and try again.";
    return text;
}

std::optional<std::pair<std::string, std::string>> EngineError::parseException(std::string_view line) {
    const QString text = fromUtf8(line);
    const qsizetype colon = text.indexOf(u':');
    if (colon < 0) return std::nullopt;
    const QString type = text.left(colon);
    const QList<uint> codes = type.toUcs4();
    if (codes.isEmpty() || static_cast<std::size_t>(codes.size()) > MAX_TYPE_LENGTH) return std::nullopt;
    for (uint code : codes) {
        const char32_t c = static_cast<char32_t>(code);
        if (!QChar::isLetterOrNumber(c) && c != U'.' && c != U'_') return std::nullopt;
    }
    const char32_t first = static_cast<char32_t>(codes.front());
    if (first != U'_' && !QChar::isLetter(first)) return std::nullopt;
    const std::string typeText = type.toStdString();
    const std::string shortType = shortTypeName(typeText);
    auto endsWith = [&](std::string_view suffix) {
        return shortType.size() >= suffix.size() && shortType.compare(shortType.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (!endsWith("Error") && !endsWith("Exception")) return std::nullopt;
    const QString message = trimBlanks(text.mid(colon + 1));
    return std::make_pair(typeText, message.toStdString());
}

std::string EngineError::shortTypeName(std::string_view type) {
    std::size_t end = type.size();
    while (end > 0) {
        const std::size_t dot = type.rfind('.', end - 1);
        const std::size_t start = dot == std::string_view::npos ? 0 : dot + 1;
        if (start < end) return std::string(type.substr(start, end - start));
        if (dot == std::string_view::npos) break;
        end = dot;
    }
    return std::string(type);
}

std::optional<std::string> EngineError::plainLanguage(std::string_view type, std::string_view message) {
    const std::string shortType = shortTypeName(type);
    const QString lower = fromUtf8(message).toLower();
    auto mentions = [&](const char16_t* words) { return lower.contains(QString::fromUtf16(words)); };
    if (shortType == "LibsndfileError" || shortType == "SoundFileError") {
        if (mentions(u"format not recognised") || mentions(u"format not recognized")) {
            return "This file is not in an audio format Velmar can read, or it is damaged.";
        }
        if (mentions(u"system error") || mentions(u"no such file")) {
            return "This file could not be opened. It may have been moved, renamed, or deleted.";
        }
        return "This audio file could not be read: " + std::string(message);
    }
    if (shortType == "FileNotFoundError") {
        return "This file could not be found. It may have been moved, renamed, or deleted.";
    }
    if (shortType == "PermissionError") {
        return "Velmar is not allowed to read this file. Check its permissions, or copy it somewhere else and try again.";
    }
    if (shortType == "IsADirectoryError") return "That is a folder, not an audio file.";
    if (shortType == "MemoryError") {
        return "This track is too large to process with the memory available. Close other apps, or master a shorter section.";
    }
    if (shortType == "CalledProcessError") return "This file could not be decoded. Try converting it to WAV or AIFF first.";
    if (shortType == "ValueError" && (mentions(u"silent") || mentions(u"no audible signal"))) {
        return std::string(message);
    }
    return std::nullopt;
}

}  // namespace velmar::bridge
