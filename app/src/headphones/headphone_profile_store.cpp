#include "headphones/headphone_profile_store.h"

#include "model/documents/preferences_write.h"

#include <QSettings>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace velmar::headphones {

HeadphoneProfileStore::HeadphoneProfileStore(QSettings& defaults, const std::vector<HeadphoneProfile>* catalogue)
    : defaults_(defaults), catalogue_(catalogue) {}

const std::vector<HeadphoneProfile>& HeadphoneProfileStore::catalogue() const {
    return catalogue_ ? *catalogue_ : HeadphoneProfile::catalogue();
}

HeadphoneProfileStore::StoredImports HeadphoneProfileStore::readImports() const {
    StoredImports stored;
    if (!defaults_.contains(IMPORTED_KEY)) return stored;
    const QVariant value = defaults_.value(IMPORTED_KEY);
    const QByteArray bytes = value.toByteArray();
    if (value.typeId() != QMetaType::QByteArray || bytes.size() > MAX_IMPORTED_BYTES) {
        stored.unreadable = true;
        return stored;
    }
    try {
        const model::Json list = model::parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (!list.is_array()) throw model::DecodeError("", "must be an array");
        for (const model::Json& element : list) {
            HeadphoneProfile profile = headphoneProfileFromJson(element);
            if (profile.isValidForMonitoring()) stored.profiles.push_back(std::move(profile));
        }
    } catch (const model::DecodeError&) {
        stored.profiles.clear();
        stored.unreadable = true;
        return stored;
    }
    if (stored.profiles.size() > static_cast<std::size_t>(MAX_IMPORTS)) stored.profiles.resize(MAX_IMPORTS);
    return stored;
}

std::vector<HeadphoneProfile> HeadphoneProfileStore::imports() const { return readImports().profiles; }

std::optional<std::string> HeadphoneProfileStore::saveImported(const HeadphoneProfile& profile) {
    if (!profile.isValidForMonitoring()) return std::nullopt;
    StoredImports stored = readImports();
    std::vector<HeadphoneProfile> list = std::move(stored.profiles);
    std::erase_if(list, [&](const HeadphoneProfile& p) { return p.id == profile.id; });
    list.insert(list.begin(), profile);
    if (list.size() > static_cast<std::size_t>(MAX_IMPORTS)) list.resize(MAX_IMPORTS);
    model::Json json = model::Json::array();
    for (const HeadphoneProfile& p : list) json.push_back(headphoneProfileToJson(p));
    std::string text;
    try {
        text = model::writeJson(json);
    } catch (const model::EncodeError&) {
        return "the profile holds a value that is not a number";
    }
    // The user's earlier imports are not lost to a value this version cannot read.
    if (stored.unreadable)
        defaults_.setValue(QString(IMPORTED_KEY) + UNREADABLE_SUFFIX, defaults_.value(IMPORTED_KEY));
    defaults_.setValue(IMPORTED_KEY, QByteArray::fromStdString(text));
    return model::storePreferences(defaults_);
}

std::optional<HeadphoneProfile> HeadphoneProfileStore::resolve(const std::string& id) const {
    for (const HeadphoneProfile& p : HeadphoneProfile::builtIns()) {
        if (p.id == id) return p;
    }
    for (const HeadphoneProfile& p : imports()) {
        if (p.id == id) return p;
    }
    for (const HeadphoneProfile& p : catalogue()) {
        if (p.id == id) return p;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> HeadphoneProfileStore::readRecentIDs() const {
    std::vector<std::string> ids;
    if (!defaults_.contains(RECENT_KEY)) return ids;
    const QVariant value = defaults_.value(RECENT_KEY);
    // A one-element list reads back from the file as a single text.
    if (value.typeId() == QMetaType::QString) return std::vector<std::string>{value.toString().toStdString()};
    if (value.typeId() == QMetaType::QStringList) {
        for (const QString& id : value.toStringList()) ids.push_back(id.toStdString());
        return ids;
    }
    if (value.typeId() == QMetaType::QVariantList) {
        for (const QVariant& element : value.toList()) {
            if (element.typeId() != QMetaType::QString) return std::nullopt;
            ids.push_back(element.toString().toStdString());
        }
        return ids;
    }
    return std::nullopt;
}

std::optional<std::string> HeadphoneProfileStore::remember(const HeadphoneProfile& profile) {
    if (profile.id == HeadphoneProfile::none().id) return std::nullopt;
    const std::optional<std::vector<std::string>> read = readRecentIDs();
    if (!read) defaults_.setValue(QString(RECENT_KEY) + UNREADABLE_SUFFIX, defaults_.value(RECENT_KEY));
    std::vector<std::string> ids = read.value_or(std::vector<std::string>{});
    std::erase(ids, profile.id);
    ids.insert(ids.begin(), profile.id);
    if (ids.size() > static_cast<std::size_t>(MAX_RECENTS)) ids.resize(MAX_RECENTS);
    QStringList stored;
    for (const std::string& id : ids) stored.push_back(QString::fromStdString(id));
    defaults_.setValue(RECENT_KEY, stored);
    return model::storePreferences(defaults_);
}

std::vector<HeadphoneProfile> HeadphoneProfileStore::recents() const {
    std::vector<HeadphoneProfile> profiles;
    for (const std::string& id : readRecentIDs().value_or(std::vector<std::string>{})) {
        if (auto profile = resolve(id)) profiles.push_back(std::move(*profile));
    }
    return profiles;
}

std::optional<std::string> HeadphoneProfileStore::setDefault(const std::optional<HeadphoneProfile>& profile) {
    if (profile && profile->id != HeadphoneProfile::none().id)
        defaults_.setValue(DEFAULT_KEY, QString::fromStdString(profile->id));
    else
        defaults_.remove(DEFAULT_KEY);
    return model::storePreferences(defaults_);
}

std::optional<std::string> HeadphoneProfileStore::defaultProfileID() const {
    const QVariant value = defaults_.value(DEFAULT_KEY);
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString().toStdString();
}

HeadphoneProfile HeadphoneProfileStore::startingProfile() const {
    if (const auto id = defaultProfileID()) {
        if (auto profile = resolve(*id)) return *profile;
    }
    return HeadphoneProfile::none();
}

}  // namespace velmar::headphones
