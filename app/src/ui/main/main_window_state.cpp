#include "ui/main/main_window_state.h"

#include <QScrollBar>
#include <QSettings>


namespace velmar::ui::main {

namespace {

constexpr std::string_view MAIN_STATE_NAMES[] = {
#define VELMAR_MAIN_STATE_NAME(Type, name, Name, start, key) #name,
    VELMAR_MAIN_WINDOW_STATE(VELMAR_MAIN_STATE_NAME)
#undef VELMAR_MAIN_STATE_NAME
};

constexpr const char* MAIN_STATE_KEYS[] = {
#define VELMAR_MAIN_STATE_KEY(Type, name, Name, start, key) key,
    VELMAR_MAIN_WINDOW_STATE(VELMAR_MAIN_STATE_KEY)
#undef VELMAR_MAIN_STATE_KEY
};

constexpr const char* MAIN_STATE_ECHO_NAME = "velmar.windowPreferenceEcho";

// A stored preference is a Bool or a text; the other members are never stored (these overloads
// leave them alone). Anything unreadable counts as the start value.
template <class T>
void mainStateStore(QSettings&, const char*, const T&) {}
void mainStateStore(QSettings& preferences, const char* key, bool value) {
    preferences.setValue(QLatin1String(key), value);
}
void mainStateStore(QSettings& preferences, const char* key, const QString& value) {
    preferences.setValue(QLatin1String(key), value);
}
template <class T>
bool mainStateRead(const QVariant&, T&, const T&) {
    return false;
}
bool mainStateRead(const QVariant& stored, bool& field, bool fallback) {
    bool value = fallback;
    if (stored.isValid()) {
        const QString text = stored.toString();
        if (text == QLatin1String("true") || text == QLatin1String("1")) value = true;
        if (text == QLatin1String("false") || text == QLatin1String("0")) value = false;
    }
    if (field == value) return false;
    field = value;
    return true;
}
bool mainStateRead(const QVariant& stored, QString& field, const QString& fallback) {
    const QString value =
        stored.isValid() && stored.canConvert<QString>() ? stored.toString() : fallback;
    if (field == value) return false;
    field = value;
    return true;
}

}  // namespace

std::string_view stateMemberName(StateMember member) { return MAIN_STATE_NAMES[size_t(member)]; }

std::optional<std::string_view> statePreferenceKey(StateMember member) {
    const char* key = MAIN_STATE_KEYS[size_t(member)];
    if (key == nullptr) return std::nullopt;
    return std::string_view(key);
}

PreferenceEcho& PreferenceEcho::of(QSettings& preferences) {
    if (auto* echo = preferences.findChild<PreferenceEcho*>(QLatin1String(MAIN_STATE_ECHO_NAME),
                                                           Qt::FindDirectChildrenOnly)) {
        return *echo;
    }
    auto* echo = new PreferenceEcho(&preferences);
    echo->setObjectName(QLatin1String(MAIN_STATE_ECHO_NAME));
    return *echo;
}

void ProcessorScrollMemory::attach(QScrollBar* bar, std::optional<ProcessingTab> tab) {
    bar_ = bar;
    tab_ = tab;
}

void ProcessorScrollMemory::recordCurrentOffset() {
    if (bar_ == nullptr || !tab_) return;
    offsets_[*tab_] = bar_->value();
}

void ProcessorScrollMemory::resetForNewSession() {
    offsets_.clear();
    restoring = false;
}

std::optional<int> ProcessorScrollMemory::offset(ProcessingTab tab) const {
    const auto found = offsets_.find(tab);
    if (found == offsets_.end()) return std::nullopt;
    return found->second;
}

MainWindowState::MainWindowState(QSettings& preferences, bool detachedRepair, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      detachedRepair_(detachedRepair),
      studioGuidance_(std::make_unique<StudioGuidance>()),
      processorScrollMemory_(std::make_unique<ProcessorScrollMemory>()) {
    for (size_t i = 0; i < std::size(MAIN_STATE_KEYS); ++i) {
        if (MAIN_STATE_KEYS[i] != nullptr) readPreference(StateMember(i), false);
    }
    // Another window wrote a preference: this one follows.
    connect(&PreferenceEcho::of(preferences_), &PreferenceEcho::written, this, [this](const QString& key) {
        for (size_t i = 0; i < std::size(MAIN_STATE_KEYS); ++i) {
            if (MAIN_STATE_KEYS[i] != nullptr && key == QLatin1String(MAIN_STATE_KEYS[i])) {
                readPreference(StateMember(i), true);
            }
        }
    });
}

MainWindowState::~MainWindowState() = default;

void MainWindowState::storePreference(StateMember member) {
    const char* key = MAIN_STATE_KEYS[size_t(member)];
    if (key == nullptr) return;
    switch (member) {
#define VELMAR_MAIN_STATE_STORE(Type, name, Name, start, key) \
    case StateMember::name:                                     \
        mainStateStore(preferences_, key, name##_);             \
        break;
        VELMAR_MAIN_WINDOW_STATE(VELMAR_MAIN_STATE_STORE)
#undef VELMAR_MAIN_STATE_STORE
    }
    Q_EMIT PreferenceEcho::of(preferences_).written(QLatin1String(key));
}

void MainWindowState::readPreference(StateMember member, bool announce) {
    const char* key = MAIN_STATE_KEYS[size_t(member)];
    if (key == nullptr) return;
    const QVariant stored = preferences_.value(QLatin1String(key));
    bool differed = false;
    switch (member) {
#define VELMAR_MAIN_STATE_READ(Type, name, Name, start, key)                                  \
    case StateMember::name:                                                                   \
        differed = mainStateRead(stored, name##_, Type(start));       \
        break;
        VELMAR_MAIN_WINDOW_STATE(VELMAR_MAIN_STATE_READ)
#undef VELMAR_MAIN_STATE_READ
    }
    if (announce && differed) Q_EMIT changed(member);
}

}  // namespace velmar::ui::main
