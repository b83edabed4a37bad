#pragma once
// The observable store of every document setting (settings_fields.h), on the main thread.
//
// Change rule: a setter given a value equal to the stored one stores it silently; a different
// value is stored and `propertyChanged(prop)` is emitted once, after the store. An in-place edit
// (`editX`) notifies without comparing; an assignment that must notify even when equal is
// written as an edit. The assignment hook, when set, runs after every assignment and edit with
// whether the value differed, so a setting's own change handler decides whether it cares.
#include <QObject>

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "model/processing/live_settings.h"
#include "settings/settings_fields.h"

namespace velmar::settings {

enum SettingFlag : uint32_t {
    LIVE = 1u << 0,
    MASTER = 1u << 1,
    KEPT = 1u << 2,
    REPAIR = 1u << 4,
    VISUAL = 1u << 5,
    SESSION = 1u << 6,
};

enum class Prop : uint16_t {
#define VELMAR_SETTINGS_ENUM(Type, name, Name, start, flags) name,
    VELMAR_SETTINGS_FIELDS(VELMAR_SETTINGS_ENUM)
#undef VELMAR_SETTINGS_ENUM
};

inline constexpr std::array kSettingNames{
#define VELMAR_SETTINGS_NAME(Type, name, Name, start, flags) std::string_view{#name},
    VELMAR_SETTINGS_FIELDS(VELMAR_SETTINGS_NAME)
#undef VELMAR_SETTINGS_NAME
};
inline constexpr std::array kSettingFlags{
#define VELMAR_SETTINGS_FLAGS(Type, name, Name, start, flags) static_cast<uint32_t>(flags),
    VELMAR_SETTINGS_FIELDS(VELMAR_SETTINGS_FLAGS)
#undef VELMAR_SETTINGS_FLAGS
};
inline constexpr size_t kSettingCount = kSettingNames.size();

constexpr std::string_view settingName(Prop p) { return kSettingNames[static_cast<size_t>(p)]; }
constexpr uint32_t settingFlags(Prop p) { return kSettingFlags[static_cast<size_t>(p)]; }
constexpr bool hasFlag(Prop p, uint32_t flag) { return (settingFlags(p) & flag) != 0; }
// The settings with `flag`, in table order.
std::vector<Prop> settingsWith(uint32_t flag);

class SettingsStore : public QObject {
    Q_OBJECT
public:
    explicit SettingsStore(QObject* parent = nullptr);

    // Runs after every assignment and in-place edit: (setting, whether the value differed).
    using AssignHook = std::function<void(Prop, bool)>;
    void setAssignHook(AssignHook hook) { hook_ = std::move(hook); }

    // The mastering settings the live chain and render requests read, as one value. The
    // document's parts (preset, analysis text, stems) are left neutral for the document to fill.
    model::LiveSettings liveSettings() const;

#define VELMAR_SETTINGS_ACCESS(Type, name, Name, start, flags)                     \
    const Type& name() const { return name##_; }                                   \
    void set##Name(const Type& value) { assign(Prop::name, name##_, value); }      \
    template <class Edit>                                                          \
    void edit##Name(Edit&& edit) {                                                 \
        std::forward<Edit>(edit)(name##_);                                         \
        notify(Prop::name, true);                                                  \
    }
    VELMAR_SETTINGS_FIELDS(VELMAR_SETTINGS_ACCESS)
#undef VELMAR_SETTINGS_ACCESS

Q_SIGNALS:
    void propertyChanged(velmar::settings::Prop prop);

private:
    template <class T>
    void assign(Prop prop, T& slot, const T& value) {
        const bool changed = !(slot == value);
        slot = value;
        notify(prop, changed);
    }
    void notify(Prop prop, bool changed);

#define VELMAR_SETTINGS_MEMBER(Type, name, Name, start, flags) Type name##_ = start;
    VELMAR_SETTINGS_FIELDS(VELMAR_SETTINGS_MEMBER)
#undef VELMAR_SETTINGS_MEMBER
    AssignHook hook_;
};

}  // namespace velmar::settings
