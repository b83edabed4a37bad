#include "smart/preference_switch.h"

#include <QMetaType>
#include <QSettings>
#include <QString>
#include <QVariant>

namespace velmar::smart {

std::optional<bool> storedSwitch(const QSettings& settings, const QString& key) {
    const QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true")) return true;
        if (text == QLatin1String("false")) return false;
    }
    return std::nullopt;
}

}  // namespace velmar::smart
