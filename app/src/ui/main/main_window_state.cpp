#include "ui/main/main_window_state.h"

#include <QScrollBar>
#include <QSettings>

#include <algorithm>

#include "ui/kit/motion.h"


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

ProcessorScrollMemory::ProcessorScrollMemory() = default;

ProcessorScrollMemory::~ProcessorScrollMemory() { QObject::disconnect(observer_); }

void ProcessorScrollMemory::attach(QScrollBar* bar, ProcessingTab tab, bool studio, bool focused) {
    if (bar == nullptr) return;
    if (bar_ != bar) {
        QObject::disconnect(observer_);
        bar_ = bar;
        std::weak_ptr<int> alive = alive_;
        observer_ = QObject::connect(bar, &QScrollBar::valueChanged, bar, [this, alive](int) {
            if (!alive.expired()) recordCurrentOffset();
        });
    }
    if (!currentTab_) {
        // The first report: nothing to restore, nothing recorded yet.
        currentTab_ = tab;
        studioVisible_ = studio;
        focused_ = focused;
        restoring = false;
        return;
    }
    if (*currentTab_ == tab && studioVisible_ == studio && focused_ == focused) return;
    // Between two Studio layouts the new content needs a moment to lay out; back from Guided the
    // workspace is covered while it flips, so the offset comes back at once.
    const double delay = studio && studioVisible_ ? STUDIO_RESTORE_DELAY_SEC : 0.0;
    currentTab_ = tab;
    studioVisible_ = studio;
    focused_ = focused;
    ++generation_;
    if (studio) {
        restoreAfterLayout(generation_, delay);
    } else {
        restoring = false;
    }
}

void ProcessorScrollMemory::recordCurrentOffset() {
    if (!studioVisible_ || restoring || !currentTab_ || !bar_) return;
    offsets_[{*currentTab_, focused_}] = bar_->value();
}

void ProcessorScrollMemory::restoreAfterLayout(int generation, double delaySec) {
    restoring = true;
    std::weak_ptr<int> alive = alive_;
    kit::uiScheduler().schedule(delaySec, [this, alive, generation] {
        // A later change or a reset made this one stale: the newer restore (or the reset) decides.
        if (alive.expired() || generation != generation_ || !studioVisible_ || !currentTab_ || !bar_) return;
        const auto found = offsets_.find({*currentTab_, focused_});
        // The scroll bar's minimum is the top of the list; an offset beyond the content clamps.
        const int target = found != offsets_.end() ? found->second : bar_->minimum();
        bar_->setValue(std::clamp(target, bar_->minimum(), bar_->maximum()));
        restoring = false;
    });
}

void ProcessorScrollMemory::resetForNewSession() {
    ++generation_;
    offsets_.clear();
    restoring = false;
    if (bar_) {
        // Nothing is recorded while the list goes back to the top.
        restoring = true;
        bar_->setValue(bar_->minimum());
        restoring = false;
    }
}

std::optional<int> ProcessorScrollMemory::offset(ProcessingTab tab, bool focused) const {
    const auto found = offsets_.find({tab, focused});
    if (found == offsets_.end()) return std::nullopt;
    return found->second;
}

MainWindowState::MainWindowState(QSettings& preferences, bool detachedRepair, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      detachedRepair_(detachedRepair),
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
