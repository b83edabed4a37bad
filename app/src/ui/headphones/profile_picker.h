#pragma once
// The headphone profile picker shown in the profile section's popover: a count of the bundled
// catalogue, the form-factor chips, a search field focused on showing, the list (recently used
// and brand sections while nothing is typed; imports then ranked catalogue matches while
// something is), the default stars, and the credit line. It only reports the clicked profile;
// the caller applies it and closes the popover. The lists are worked out afresh on every change;
// only the default star writes the preferences. Main thread only.
#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/headphones/profile_picker_rules.h"

class QLineEdit;
class QScrollArea;
class QSettings;
class QVBoxLayout;

namespace velmar::ui::kit {
class TextLabel;
}  // namespace velmar::ui::kit

namespace velmar::ui::headphones {

// A form-factor chip: a capsule, filled with the accent gradient while selected.
class PickerChip final : public QAbstractButton {
    Q_OBJECT
public:
    PickerChip(const QString& label, QWidget* parent);
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool selected_ = false;
};

// The default star nested in a row: its clicks stay its own.
class PickerStar final : public QAbstractButton {
    Q_OBJECT
public:
    explicit PickerStar(QWidget* parent);
    void setDefault(bool isDefault, const HeadphoneProfile& profile);
    bool isDefault() const { return default_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool default_ = false;
};

// One profile: name, source and rig, safe preamp, and the star.
class PickerRow final : public QAbstractButton {
    Q_OBJECT
public:
    PickerRow(const HeadphoneProfile& profile, QWidget* parent);
    const HeadphoneProfile& profile() const { return profile_; }
    PickerStar* star() const { return star_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    HeadphoneProfile profile_;
    QString detail_;
    QString preamp_;
    PickerStar* star_ = nullptr;
};

// A section title on the card's own fill, so rows scrolling under a pinned title stay hidden.
class PickerSectionHeader final : public QWidget {
    Q_OBJECT
public:
    PickerSectionHeader(const QString& title, QWidget* parent);
    void setTitle(const QString& title);
    QString title() const { return title_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
};

class HeadphoneProfilePicker final : public QWidget {
    Q_OBJECT
public:
    using Select = std::function<void(const HeadphoneProfile&)>;
    static constexpr int WIDTH = 460;
    static constexpr int HEIGHT = 520;

    // `catalogue` null: the application's catalogue.
    HeadphoneProfilePicker(QSettings& preferences, Select onSelect,
                           const std::vector<HeadphoneProfile>* catalogue = nullptr, QWidget* parent = nullptr);

    QString query() const;
    void setQuery(const QString& query);
    std::optional<FormFactor> formFactor() const { return formFactor_; }
    void setFormFactor(std::optional<FormFactor> formFactor);
    const std::optional<std::string>& defaultID() const { return defaultID_; }

    std::vector<HeadphoneProfile> results() const;
    std::vector<HeadphoneProfile> recents() const;
    std::vector<PickerSection> grouped() const;
    // The star of a row: the default moves to the profile, or is removed when it was this one.
    void toggleDefault(const HeadphoneProfile& profile);

    // ---- Parts, for tests ----
    kit::TextLabel* countLabel() const { return count_; }
    const std::vector<PickerChip*>& chips() const { return chips_; }
    QLineEdit* searchField() const { return field_; }
    QAbstractButton* clearButton() const { return clear_; }
    QScrollArea* resultsArea() const { return area_; }
    QWidget* emptyState() const { return empty_; }
    kit::TextLabel* emptyTitle() const { return emptyTitle_; }
    kit::TextLabel* emptyHint() const { return emptyHint_; }
    kit::TextLabel* creditLine() const { return credit_; }
    // The list as shown, top to bottom: section headers (their titles) and rows.
    const std::vector<PickerSectionHeader*>& sectionHeaders() const { return headers_; }
    const std::vector<PickerRow*>& rows() const { return rows_; }
    // The title pinned over the list's top while its section scrolls under it (hidden if none).
    PickerSectionHeader* pinnedHeader() const { return pinned_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void refreshChips();
    void refreshPinned();
    void refreshStars();
    void addRow(const HeadphoneProfile& profile);
    void addHeader(const QString& title);
    const std::vector<HeadphoneProfile>& catalogue() const;

    QSettings& preferences_;
    Select onSelect_;
    const std::vector<HeadphoneProfile>* catalogue_;
    std::optional<FormFactor> formFactor_;
    std::optional<std::string> defaultID_;

    kit::TextLabel* count_ = nullptr;
    std::vector<PickerChip*> chips_;
    QLineEdit* field_ = nullptr;
    QAbstractButton* clear_ = nullptr;
    QScrollArea* area_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* empty_ = nullptr;
    kit::TextLabel* emptyTitle_ = nullptr;
    kit::TextLabel* emptyHint_ = nullptr;
    kit::TextLabel* credit_ = nullptr;
    std::vector<PickerSectionHeader*> headers_;
    std::vector<PickerRow*> rows_;
    PickerSectionHeader* pinned_ = nullptr;
};

}  // namespace velmar::ui::headphones
