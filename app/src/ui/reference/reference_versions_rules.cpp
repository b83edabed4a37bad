#include "ui/reference/reference_versions_rules.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "document/session/session_job.h"

namespace velmar::ui::reference {

namespace {

const std::array<const char*, 4> SLOT_LETTERS{"A", "B", "C", "D"};

}  // namespace

QString referenceSummaryLine(const std::optional<std::string>& referenceURL) {
    if (!referenceURL || referenceURL->empty()) {
        return QStringLiteral("Compare a finished song and keep your best variations.");
    }
    QString path = QString::fromStdString(*referenceURL);
    // The model keeps plain paths; a file URL from an older session reads the same.
    if (path.startsWith(QLatin1String("file:"))) path = QUrl(path).toLocalFile();
    return QFileInfo(path).completeBaseName();
}

QString savedVersionsText(int count) {
    return QString::number(count) + QStringLiteral(" saved ") +
           (count == 1 ? QStringLiteral("version") : QStringLiteral("versions"));
}

QString summaryChipTitle(bool toolOpen) { return toolOpen ? QStringLiteral("Show panel") : QStringLiteral("Open panel"); }

bool referenceEditingAvailable(bool songLoaded, bool working, bool exporting) {
    return songLoaded && !working && !exporting;
}

bool referenceMeasuredMaster(bool exportCurrent, bool hasReport) { return exportCurrent && hasReport; }

QString comparisonCaption(bool measuredMaster) {
    return measuredMaster ? QStringLiteral("Master \u2212 Reference") : QStringLiteral("Source \u2212 Reference");
}

QString differenceText(double difference, int decimals) {
    if (!std::isfinite(difference)) return QStringLiteral("\u2014");
    std::array<char, 64> buffer{};
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), difference, std::chars_format::fixed, decimals);
    QString text = QString::fromLatin1(buffer.data(), qsizetype(written.ptr - buffer.data()));
    if (!text.startsWith(QLatin1Char('-'))) text.prepend(QLatin1Char('+'));
    return text;
}

QString amountPercentText(double amount) {
    if (!std::isfinite(amount)) return QStringLiteral("\u2014");
    const double percent = std::trunc(std::clamp(amount, 0.0, 1.0) * 100.0);
    return QString::number(int(percent)) + QLatin1Char('%');
}

bool referenceProfileApplied(bool matched, bool keepsReplacedEQ) { return matched || keepsReplacedEQ; }

ProfileActionChip profileActionChip(bool applied, bool editingAvailable, bool anySectionSelected) {
    ProfileActionChip chip;
    if (applied) {
        chip.title = QStringLiteral("Restore previous settings");
        chip.symbol = QStringLiteral("arrow.uturn.backward");
        chip.primary = false;
    } else {
        chip.title = QStringLiteral("Apply profile");
        chip.symbol = QStringLiteral("scope");
        chip.primary = true;
    }
    chip.enabled = editingAvailable && (applied || anySectionSelected);
    return chip;
}

QString captureDefaultName(int versionCount) {
    return QString::fromLatin1(SLOT_LETTERS[std::size_t(std::clamp(versionCount, 0, 3))]);
}

VersionNameSheetText versionNameSheetText(bool rename, int versionCount) {
    if (rename) {
        return {QStringLiteral("Name this version"),
                QStringLiteral("A useful name makes your mastering choices easier to compare.")};
    }
    if (versionCount >= 4) {
        return {QStringLiteral("Capture version"),
                QStringLiteral("All four slots are used. Capturing keeps the newest four versions.")};
    }
    return {QStringLiteral("Capture version"), QStringLiteral("Keep these settings for a quick A\u2013D comparison.")};
}

QString versionDisplayName(const model::MasterSnapshot& snapshot, const QString& letter) {
    const std::optional<std::string> custom = document::SessionJob::snapshotCustomName(snapshot);
    return custom ? QString::fromStdString(*custom) : QStringLiteral("Version ") + letter;
}

QString versionRenameStart(const model::MasterSnapshot& snapshot, const QString& letter) {
    const std::optional<std::string> custom = document::SessionJob::snapshotCustomName(snapshot);
    return custom ? QString::fromStdString(*custom) : letter;
}

QString versionCaptureTime(const model::MasterSnapshot& snapshot) {
    const double seconds = snapshot.createdAt.unixSeconds();
    // A stored date far outside any clock shows no time rather than a wrapped one.
    if (!std::isfinite(seconds) || std::abs(seconds) > 1e12) return {};
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(qint64(std::llround(seconds * 1000.0)));
    return QLocale().toString(when.time(), QLocale::ShortFormat);
}

}  // namespace velmar::ui::reference
