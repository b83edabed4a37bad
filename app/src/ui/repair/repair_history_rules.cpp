#include "ui/repair/repair_history_rules.h"

#include <QDateTime>

#include <charconv>
#include <cmath>

#include "model/source/repair_history_entry.h"

namespace velmar::ui::repair {

namespace {

QString repair_history_text(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace

QString repairDecimalText(double value, int decimals) {
    if (!std::isfinite(value)) return std::isnan(value) ? QStringLiteral("nan") : (value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf"));
    char digits[64];
    const auto written = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(digits, qsizetype(written.ptr - digits));
}

// ---- The history list ----

QString repairHistoryRegionText(double start, double end) {
    return repair_history_text(model::minutesSecondsText(start)) + QStringLiteral(" \u2013 ") +
           repair_history_text(model::minutesSecondsText(end));
}

QString repairHistoryAmountText(double amount) {
    const double percent = std::isfinite(amount) ? std::round(amount * 100.0) : 0.0;
    return QStringLiteral("\u00B7 ") + QString::number(static_cast<long long>(percent)) + QStringLiteral("%");
}

QString repairHistoryTimeText(const model::Date& date, const QLocale& locale) {
    const auto millis = static_cast<qint64>(std::llround(date.unixSeconds() * 1000.0));
    const QTime time = QDateTime::fromMSecsSinceEpoch(millis).time();
    return QStringLiteral("\u00B7 ") + locale.toString(time, QLocale::ShortFormat);
}

std::optional<QString> repairHistoryRemovedText(const std::optional<double>& removedDB) {
    if (!removedDB || !(*removedDB > -119.0)) return std::nullopt;
    return QStringLiteral("\u00B7 removed ") + repairDecimalText(*removedDB, 0) + QStringLiteral(" dB");
}

QString repairHistoryRevertLabel(bool latest) { return latest ? QStringLiteral("Undo") : QStringLiteral("Revert here"); }

QString repairHistoryRevertTip(bool latest) {
    return latest ? QStringLiteral("Undo this repair.")
                  : QStringLiteral("Roll back to before this repair, removing it and everything applied after it.");
}

// ---- The actions ----

QString repairHistoryBypassLabel(const std::optional<model::RepairOperation>& operation) {
    return operation && !operation->enabled ? QStringLiteral("Enable") : QStringLiteral("Bypass");
}

model::RepairOperation repairHistoryToggled(const model::RepairOperation& operation) {
    model::RepairOperation flipped = operation;
    flipped.enabled = !operation.enabled;
    return flipped;
}

// ---- The operation editor ----

QString repairEditorHeading(model::RepairTool tool) {
    return QStringLiteral("Edit ") + repair_history_text(model::title(tool));
}

QString repairEditorPercentText(double amount) { return repairDecimalText(amount * 100.0, 0) + QStringLiteral("%"); }

bool repairEditorPassageEditable(model::RepairTool tool) {
    return tool != model::RepairTool::unCompress && tool != model::RepairTool::alignment;
}

bool repairEditorCanUpdate(const model::RepairOperation& operation, double durationSec, bool isRepairing) {
    return !isRepairing && operation.validated(durationSec).has_value();
}

model::RepairOperation repairEditorCommitted(const model::RepairOperation& operation) {
    model::RepairOperation committed = operation;
    committed.setAmount(operation.amount);
    return committed;
}

QString repairLocaleNumberText(double value, const QLocale& locale) {
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'f', QLocale::FloatingPointShortest);
}

std::optional<double> repairParseLocaleNumber(const QString& text, const QLocale& locale) {
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace velmar::ui::repair
