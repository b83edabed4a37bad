#include "headphones/headphone_listening_preset.h"

#include "model/documents/preferences_write.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <cmath>

#include "model/records/graphemes.h"
#include "model/records/value_types.h"

namespace velmar::headphones {

namespace {

bool unitInterval(double value) { return std::isfinite(value) && value >= 0.0 && value <= 1.0; }

std::string uuidText(const std::string& text) {
    const std::optional<model::Uuid> uuid = model::Uuid::parse(text);
    if (!uuid) throw model::EncodeError("a preset id is not a UUID");
    return uuid->text();
}

// Names are the same when they are canonically equivalent Unicode text; case matters.
bool sameName(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).normalized(QString::NormalizationForm_D) ==
           QString::fromStdString(b).normalized(QString::NormalizationForm_D);
}

}  // namespace

bool HeadphoneListeningPreset::isValid() const {
    const qsizetype characters = model::graphemeCount(QString::fromStdString(name));
    if (characters < 1 || characters > MAX_NAME_CHARACTERS) return false;
    if (!profile.isValidForMonitoring()) return false;
    if (!std::isfinite(crossfeed) || !std::isfinite(trimDB) || !std::isfinite(correctionAmount) ||
        !std::isfinite(roomMix)) {
        return false;
    }
    if (!unitInterval(crossfeed) || std::fabs(trimDB) > MAX_TRIM_DB || !unitInterval(correctionAmount) ||
        !unitInterval(roomMix)) {
        return false;
    }
    if (!(calibration == calibration.sanitized())) return false;
    if (BinauralRoomResponse::findModel(roomID) == nullptr) return false;
    return speakerSetupFromText(speaker).has_value() && roomCharacterFromText(character).has_value();
}

std::string presetNameFrom(const std::string& name) {
    return model::graphemePrefix(QString::fromStdString(name).trimmed(), HeadphoneListeningPreset::MAX_NAME_CHARACTERS)
        .toStdString();
}

model::Json headphoneListeningPresetToJson(const HeadphoneListeningPreset& preset) {
    model::Json json = model::Json::object();
    json["id"] = uuidText(preset.id);
    json["name"] = preset.name;
    json["profile"] = headphoneProfileToJson(preset.profile);
    json["roomID"] = preset.roomID;
    if (preset.importedRoomID) json["importedRoomID"] = uuidText(*preset.importedRoomID);
    json["speaker"] = preset.speaker;
    json["character"] = preset.character;
    json["crossfeed"] = preset.crossfeed;
    json["trimDB"] = preset.trimDB;
    json["correctionAmount"] = preset.correctionAmount;
    json["roomMix"] = preset.roomMix;
    json["gainMatch"] = preset.gainMatch;
    json["programMatch"] = preset.programMatch;
    json["calibration"] = headphoneCalibrationToJson(preset.calibration);
    return json;
}

HeadphoneListeningPreset headphoneListeningPresetFromJson(const model::Json& json) {
    if (!json.is_object()) throw model::DecodeError("", "must be an object, not " + model::jsonKindName(json));
    const auto field = [&](const char* key) -> const model::Json& {
        const auto found = json.find(key);
        if (found == json.end() || found->is_null()) throw model::DecodeError(key, "is missing");
        return *found;
    };
    const auto text = [&](const char* key) {
        const model::Json& value = field(key);
        if (!value.is_string()) throw model::DecodeError(key, "must be a string, not " + model::jsonKindName(value));
        return value.get<std::string>();
    };
    const auto uuid = [&](const char* key) {
        const std::optional<model::Uuid> parsed = model::Uuid::parse(text(key));
        if (!parsed) throw model::DecodeError(key, "must be a UUID");
        return parsed->text();
    };
    const auto number = [&](const char* key) {
        const model::Json& value = field(key);
        if (!value.is_number()) throw model::DecodeError(key, "must be a number, not " + model::jsonKindName(value));
        return value.get<double>();
    };
    const auto flag = [&](const char* key) {
        const model::Json& value = field(key);
        if (!value.is_boolean()) throw model::DecodeError(key, "must be true or false, not " + model::jsonKindName(value));
        return value.get<bool>();
    };
    HeadphoneListeningPreset preset;
    preset.id = uuid("id");
    preset.name = text("name");
    try {
        preset.profile = headphoneProfileFromJson(field("profile"));
    } catch (const model::DecodeError& error) {
        throw error.within("profile");
    }
    preset.roomID = text("roomID");
    const auto imported = json.find("importedRoomID");
    if (imported != json.end() && !imported->is_null()) preset.importedRoomID = uuid("importedRoomID");
    preset.speaker = text("speaker");
    preset.character = text("character");
    preset.crossfeed = number("crossfeed");
    preset.trimDB = number("trimDB");
    preset.correctionAmount = number("correctionAmount");
    preset.roomMix = number("roomMix");
    preset.gainMatch = flag("gainMatch");
    preset.programMatch = flag("programMatch");
    try {
        preset.calibration = headphoneCalibrationFromJson(field("calibration"));
    } catch (const model::DecodeError& error) {
        throw error.within("calibration");
    }
    return preset;
}

HeadphoneListeningPresetStore::Stored HeadphoneListeningPresetStore::read() const {
    Stored stored;
    if (!defaults_.contains(KEY)) return stored;
    const QVariant value = defaults_.value(KEY);
    const QByteArray bytes = value.toByteArray();
    if (value.typeId() != QMetaType::QByteArray || bytes.size() > MAX_STORED_BYTES) {
        stored.unreadable = true;
        return stored;
    }
    try {
        const model::Json list =
            model::parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        if (!list.is_array()) throw model::DecodeError("", "must be an array");
        std::vector<HeadphoneListeningPreset> all;
        for (const model::Json& element : list) all.push_back(headphoneListeningPresetFromJson(element));
        for (HeadphoneListeningPreset& preset : all) {
            if (preset.isValid() && stored.presets.size() < static_cast<std::size_t>(MAX_PRESETS))
                stored.presets.push_back(std::move(preset));
        }
    } catch (const model::DecodeError&) {
        stored.presets.clear();
        stored.unreadable = true;
    }
    return stored;
}

std::vector<HeadphoneListeningPreset> HeadphoneListeningPresetStore::presets() const { return read().presets; }

std::optional<std::string> HeadphoneListeningPresetStore::write(const std::vector<HeadphoneListeningPreset>& presets,
                                                                bool keepUnreadable) {
    std::string text;
    try {
        model::Json json = model::Json::array();
        for (const HeadphoneListeningPreset& preset : presets) json.push_back(headphoneListeningPresetToJson(preset));
        text = model::writeJson(json);
    } catch (const model::EncodeError&) {
        return "a setting is not a number";
    }
    // The user's presets are not lost to a value this version cannot read.
    if (keepUnreadable) defaults_.setValue(QString(KEY) + UNREADABLE_SUFFIX, defaults_.value(KEY));
    defaults_.setValue(KEY, QByteArray::fromStdString(text));
    return model::storePreferences(defaults_);
}

std::optional<std::string> HeadphoneListeningPresetStore::save(const HeadphoneListeningPreset& preset) {
    if (!preset.isValid()) return std::nullopt;
    Stored stored = read();
    std::vector<HeadphoneListeningPreset> list;
    list.push_back(preset);
    for (HeadphoneListeningPreset& old : stored.presets) {
        if (old.id == preset.id || sameName(old.name, preset.name)) continue;
        list.push_back(std::move(old));
    }
    if (list.size() > static_cast<std::size_t>(MAX_PRESETS)) list.resize(MAX_PRESETS);
    return write(list, stored.unreadable);
}

std::optional<std::string> HeadphoneListeningPresetStore::remove(const std::string& id) {
    Stored stored = read();
    const std::optional<model::Uuid> target = model::Uuid::parse(id);
    std::erase_if(stored.presets, [&](const HeadphoneListeningPreset& p) { return target && model::Uuid::parse(p.id) == target; });
    return write(stored.presets, stored.unreadable);
}

}  // namespace velmar::headphones
