#pragma once
// The size in which the spectrum analyzers and meter plots of a Studio section are shown,
// its height rule, the per-section preference store and the model of the size menu.
// Sizes only change plot heights, never the audio.
#include <array>
#include <string_view>

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include "model/records/enum_words.h"

class QSettings;

namespace velmar::model {

enum class AnalyzerSpace { compact, standard, expanded };

// Stored words start with a capital letter; they are also the menu entries' texts.
template <>
struct EnumWords<AnalyzerSpace> {
    static constexpr std::array<std::string_view, 3> words = {"Compact", "Standard", "Expanded"};
    static constexpr bool json = false;
};

// 0.72, 1.0 or 1.45.
double heightFactor(AnalyzerSpace size);

// The plot height in points: the standard height times the size's factor, at least the
// minimum, and at most 0.55 x a positive finite viewport (or the minimum when that is
// larger); with an unknown viewport (zero, negative, not finite) at most 460.
double height(AnalyzerSpace size, double standardHeight, double viewport, double minimum);

// What a view receives about its section's size; standard in a 900-point viewport when no
// view above sets it.
struct AnalyzerSizing {
    AnalyzerSpace size = AnalyzerSpace::standard;
    double viewport = 900.0;
};

// Remembers one size per section (by section name) in the user preferences under
// "velmar.analyzerSpace.v1"; sections without an entry are standard. Main thread only.
class AnalyzerPreferences : public QObject {
    Q_OBJECT

public:
    static constexpr const char* STORAGE_KEY = "velmar.analyzerSpace.v1";
    // Where an unreadable stored value is kept before the first `set` overwrites it.
    static constexpr const char* UNREADABLE_KEY = "velmar.analyzerSpace.v1.unreadable";

    // Reads the stored dictionary from `defaults` (not owned; must outlive this object). A
    // stored value that is not a dictionary of texts is ignored as a whole.
    explicit AnalyzerPreferences(QSettings& defaults, QObject* parent = nullptr);

    // The single instance, on the application's standard preference store.
    static AnalyzerPreferences& shared();

    // Section name -> stored word.
    const QMap<QString, QString>& values() const { return values_; }
    // Replaces the dictionary; observers are told only when it differs.
    void setValues(const QMap<QString, QString>& values);

    // "Compact" is compact, "Expanded" expanded, anything else (no entry included) standard.
    AnalyzerSpace size(const QString& section) const;
    // Stores the size's word for the section and writes the whole dictionary at once.
    void set(AnalyzerSpace size, const QString& section);

Q_SIGNALS:
    void valuesChanged();

private:
    QSettings& defaults_;
    QMap<QString, QString> values_;
    bool storedValueUnreadable_ = false;
};

// The model of the size menu of one section; the view draws it with the interface kit.
class AnalyzerSizeMenuModel {
public:
    static constexpr std::string_view LABEL = "Display";
    static constexpr std::string_view SYMBOL = "rectangle.expand.vertical";
    static constexpr std::string_view TOOL_TIP =
        "Compact, Standard or Expanded. Remembered for this section; audio stays unchanged.";

    struct Entry {
        AnalyzerSpace size;
        QString title;  // the size's word
        bool checked;   // the section's current size
    };

    AnalyzerSizeMenuModel(AnalyzerPreferences& preferences, QString section);

    const QString& section() const { return section_; }
    // One entry per size in case order.
    std::array<Entry, 3> entries() const;
    // "Analyzer size for " + section.
    QString accessibilityLabel() const;
    // The current size's word.
    QString accessibilityValue() const;
    // Choosing an entry stores its size for the section.
    void choose(AnalyzerSpace size);

private:
    AnalyzerPreferences& preferences_;
    QString section_;
};

}  // namespace velmar::model
