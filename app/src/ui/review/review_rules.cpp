#include "ui/review/review_rules.h"

#include <algorithm>
#include <cmath>

namespace velmar::ui::review {

using playback::TranslationPerspective;
using tools::ReviewPage;

namespace {

constexpr ReviewPage REVIEW_PAGES[] = {ReviewPage::overview, ReviewPage::song, ReviewPage::sound, ReviewPage::codec,
                                       ReviewPage::delivery};

// Whole seconds of a time; what is not a finite, non-negative number counts as 0.
long long reviewWholeSeconds(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0.0) return 0;
    return static_cast<long long>(std::floor(seconds));
}

}  // namespace

const char* reviewPageTitle(ReviewPage page) {
    switch (page) {
    case ReviewPage::overview: return "Overview";
    case ReviewPage::song: return "Full song";
    case ReviewPage::sound: return "Export sound";
    case ReviewPage::codec: return "Codec";
    case ReviewPage::delivery: return "Delivery";
    }
    return "Overview";
}

std::optional<ReviewPage> reviewPageFromTitle(const std::string& title) {
    for (ReviewPage page : REVIEW_PAGES) {
        if (title == reviewPageTitle(page)) return page;
    }
    return std::nullopt;
}

int reviewPanelHeight(ReviewPage page, bool songHasBaseline, bool codecHasResults) {
    switch (page) {
    case ReviewPage::overview: return 680;
    case ReviewPage::song: return songHasBaseline ? 780 : 400;
    case ReviewPage::sound: return 440;
    case ReviewPage::codec: return codecHasResults ? 520 : 420;
    case ReviewPage::delivery: return 740;
    }
    return 680;
}

bool reviewMasterMeasured(bool exportCurrent, bool hasReport, bool hasCurrentReviewReport) {
    return (exportCurrent && hasReport) || hasCurrentReviewReport;
}

bool previewFingerprintsMatch(const std::optional<std::string>& remembered, const std::optional<std::string>& current) {
    if (remembered.has_value() != current.has_value()) return false;
    return !remembered || *remembered == *current;
}

bool previewIsStale(const std::optional<std::string>& renderedFingerprint, int renderedRateHz,
                    const std::optional<std::string>& currentFingerprint, model::ExportSampleRate exportRate) {
    if (!renderedFingerprint) return false;
    return !previewFingerprintsMatch(renderedFingerprint, currentFingerprint) ||
           renderedRateHz != model::sampleRateHz(exportRate);
}

QString previewTimeLabel(double positionS, double durationS) {
    const long long position = reviewWholeSeconds(positionS);
    const long long duration = reviewWholeSeconds(durationS);
    return QStringLiteral("%1:%2 / %3:%4")
        .arg(position / 60)
        .arg(position % 60, 2, 10, QLatin1Char('0'))
        .arg(duration / 60)
        .arg(duration % 60, 2, 10, QLatin1Char('0'));
}

double previewPlayStartS(double positionS, double durationS) {
    return positionS >= durationS - PREVIEW_END_MARGIN_S ? 0.0 : positionS;
}

double previewRestoredPositionS(double positionS, double durationS) {
    return std::min(std::max(durationS - PREVIEW_END_MARGIN_S, 0.0), std::max(positionS, 0.0));
}

double previewSliderMaximumS(double durationS) {
    return std::isfinite(durationS) ? std::max(durationS, PREVIEW_END_MARGIN_S) : PREVIEW_END_MARGIN_S;
}

std::string previewFileName(const std::string& uuid) { return "velmar_quality_" + uuid + ".wav"; }

QString perspectiveName(TranslationPerspective perspective) {
    QString word = QString::fromLatin1(playback::translationPerspectiveText(perspective));
    if (!word.isEmpty()) word[0] = word[0].toUpper();
    return word;
}

QString perspectiveSymbol(TranslationPerspective perspective) {
    switch (perspective) {
    case TranslationPerspective::normal: return QStringLiteral("headphones");
    case TranslationPerspective::mono: return QStringLiteral("speaker.wave.1");
    case TranslationPerspective::nearfield: return QStringLiteral("hifispeaker.2");
    case TranslationPerspective::car: return QStringLiteral("car.side");
    case TranslationPerspective::club: return QStringLiteral("hifispeaker.and.homepod.fill");
    }
    return QStringLiteral("headphones");
}

QString perspectiveCaption(TranslationPerspective perspective) {
    switch (perspective) {
    case TranslationPerspective::normal: return QStringLiteral("YOUR MONITORING");
    case TranslationPerspective::mono: return QStringLiteral("MONO FOLD-DOWN");
    case TranslationPerspective::nearfield:
    case TranslationPerspective::car:
    case TranslationPerspective::club: break;
    }
    return QStringLiteral("MODELED ") + QString::fromLatin1(playback::translationPerspectiveText(perspective)).toUpper();
}

QString perspectiveQuestion(TranslationPerspective perspective) {
    switch (perspective) {
    case TranslationPerspective::normal: return QStringLiteral("Start with the sound you know.");
    case TranslationPerspective::mono: return QStringLiteral("Does anything important disappear in mono?");
    case TranslationPerspective::nearfield: return QStringLiteral("Do the bass, lead, and percussion feel balanced?");
    case TranslationPerspective::car: return QStringLiteral("Does the low end overpower the rest of the song?");
    case TranslationPerspective::club: return QStringLiteral("Does the kick stay defined when the room gets bigger?");
    }
    return {};
}

QString perspectiveDescription(TranslationPerspective perspective) {
    switch (perspective) {
    case TranslationPerspective::normal:
        return QStringLiteral("Your monitoring setup, exactly as it was before this check.");
    case TranslationPerspective::mono:
        return QStringLiteral("Your usual monitoring with the left and right channels folded together.");
    case TranslationPerspective::nearfield:
    case TranslationPerspective::car:
    case TranslationPerspective::club: break;
    }
    return QStringLiteral(
        "A modeled listening environment for headphones. Use familiar references and real speakers too.");
}

double perspectiveSpreadPt(TranslationPerspective perspective) {
    switch (perspective) {
    case TranslationPerspective::mono: return 0.0;
    case TranslationPerspective::club: return 150.0;
    case TranslationPerspective::normal:
    case TranslationPerspective::nearfield:
    case TranslationPerspective::car: break;
    }
    return 100.0;
}

TranslationStatus translationStatus(bool reconfiguring, bool hasConfigurationError,
                                    std::optional<TranslationPerspective> perspective) {
    if (reconfiguring) return TranslationStatus::preparing;
    if (hasConfigurationError && perspective && playback::isRoomPerspective(*perspective)) {
        return TranslationStatus::configurationError;
    }
    return TranslationStatus::unchanged;
}

}  // namespace velmar::ui::review
