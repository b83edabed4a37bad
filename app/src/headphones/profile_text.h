#pragma once
// Text rules shared by the catalogue search and the AutoEq reader.
#include <QString>
#include <QStringDecoder>

#include <string>

namespace velmar::headphones::detail {

// Spaces, tabs and the other Unicode space separators; never line breaks.
inline bool isSpaceSeparator(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

inline QString trimmedSpaces(const QString& text) {
    qsizetype begin = 0, end = text.size();
    while (begin < end && isSpaceSeparator(text[begin])) ++begin;
    while (end > begin && isSpaceSeparator(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

inline bool isUtf8(const std::string& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    return !decoder.hasError();
}

}  // namespace velmar::headphones::detail
