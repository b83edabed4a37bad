#include "model/processing/analyzer_space.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include <QSettings>
#include <QVariant>
#include <QVariantMap>

namespace velmar::model {
namespace {

constexpr double VIEWPORT_SHARE = 0.55;
constexpr double UNKNOWN_VIEWPORT_CEILING = 460.0;

QString wordText(AnalyzerSpace size) {
    const std::string_view w = word(size);
    return QString::fromLatin1(w.data(), static_cast<qsizetype>(w.size()));
}

// The stored dictionary when it is one of texts only; none otherwise.
std::optional<QMap<QString, QString>> readStoredValues(const QVariant& stored) {
    if (stored.typeId() != QMetaType::QVariantMap) return std::nullopt;
    QMap<QString, QString> values;
    const QVariantMap map = stored.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString) return std::nullopt;
        values.insert(it.key(), it.value().toString());
    }
    return values;
}

}  // namespace

double heightFactor(AnalyzerSpace size) {
    switch (size) {
        case AnalyzerSpace::compact: return 0.72;
        case AnalyzerSpace::standard: return 1.0;
        case AnalyzerSpace::expanded: return 1.45;
    }
    return 1.0;
}

double height(AnalyzerSpace size, double standardHeight, double viewport, double minimum) {
    double h = standardHeight * heightFactor(size);
    if (h < minimum) h = minimum;
    const double ceiling = std::isfinite(viewport) && viewport > 0.0
                               ? std::max(VIEWPORT_SHARE * viewport, minimum)
                               : UNKNOWN_VIEWPORT_CEILING;
    return h > ceiling ? ceiling : h;
}

AnalyzerPreferences::AnalyzerPreferences(QSettings& defaults, QObject* parent)
    : QObject(parent), defaults_(defaults) {
    if (!defaults_.contains(STORAGE_KEY)) return;
    const auto stored = readStoredValues(defaults_.value(STORAGE_KEY));
    if (stored) {
        values_ = *stored;
    } else {
        storedValueUnreadable_ = true;
    }
}

AnalyzerPreferences& AnalyzerPreferences::shared() {
    static QSettings defaults;
    static AnalyzerPreferences instance(defaults);
    return instance;
}

void AnalyzerPreferences::setValues(const QMap<QString, QString>& values) {
    if (values == values_) {
        values_ = values;
        return;
    }
    values_ = values;
    Q_EMIT valuesChanged();
}

AnalyzerSpace AnalyzerPreferences::size(const QString& section) const {
    const auto it = values_.constFind(section);
    if (it == values_.cend()) return AnalyzerSpace::standard;
    const auto size = fromWord<AnalyzerSpace>(it.value().toStdString());
    return size.value_or(AnalyzerSpace::standard);
}

void AnalyzerPreferences::set(AnalyzerSpace size, const QString& section) {
    QMap<QString, QString> updated = values_;
    updated.insert(section, wordText(size));
    setValues(updated);
    if (storedValueUnreadable_) {
        // Keep what could not be read instead of losing it to the overwrite.
        defaults_.setValue(UNREADABLE_KEY, defaults_.value(STORAGE_KEY));
        storedValueUnreadable_ = false;
    }
    QVariantMap stored;
    for (auto it = values_.cbegin(); it != values_.cend(); ++it) stored.insert(it.key(), it.value());
    defaults_.setValue(STORAGE_KEY, stored);
}

AnalyzerSizeMenuModel::AnalyzerSizeMenuModel(AnalyzerPreferences& preferences, QString section)
    : preferences_(preferences), section_(std::move(section)) {}

std::array<AnalyzerSizeMenuModel::Entry, 3> AnalyzerSizeMenuModel::entries() const {
    const AnalyzerSpace current = preferences_.size(section_);
    std::array<Entry, 3> out{};
    const auto cases = allCases<AnalyzerSpace>();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        out[i] = Entry{cases[i], wordText(cases[i]), cases[i] == current};
    }
    return out;
}

QString AnalyzerSizeMenuModel::accessibilityLabel() const {
    return QStringLiteral("Analyzer size for ") + section_;
}

QString AnalyzerSizeMenuModel::accessibilityValue() const { return wordText(preferences_.size(section_)); }

void AnalyzerSizeMenuModel::choose(AnalyzerSpace size) { preferences_.set(size, section_); }

}  // namespace velmar::model
