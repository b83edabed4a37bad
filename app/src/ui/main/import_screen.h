#pragma once
// What the main window shows while no song is loaded: the header bar, the drop card (icon, texts,
// numbered steps, the browse chip and the three secondary import buttons, the formats line), the
// recent-sessions column when there is anything to resume, and the support link. A pure view: it
// keeps no state of its own, reads the drag hover from the window state and calls the actions it
// is given for every way in.
#include <QString>
#include <QUrl>
#include <QWidget>

class QHBoxLayout;

#include <functional>
#include <vector>

#include "ui/kit/buttons.h"

namespace velmar::document {
class RecentSessionStore;
}
namespace velmar::ui::kit {
class TextLabel;
}

namespace velmar::ui::main {

class MainWindowState;

// A full-width capsule button of the import screen: a symbol in an 18-point column, the title on
// one line (never shortened), then space; the whole capsule takes the click.
class SecondaryImportButton final : public kit::KitButtonBase {
    Q_OBJECT
public:
    SecondaryImportButton(QString symbol, QString title, QWidget* parent = nullptr);
    const QString& symbol() const { return symbol_; }
    const QString& title() const { return title_; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;

private:
    QString symbol_;
    QString title_;
};

// Builds one secondary import button with its tip; `action` runs on each click.
SecondaryImportButton* secondaryImportButton(const QString& symbol, const QString& title, const QString& tipText,
                                             std::function<void()> action, QWidget* parent = nullptr);

// The two looks of the drop card.
struct ImportCardLook {
    double haloOpacity = 0.08;
    QString symbol;
    double symbolScale = 1.0;
    double borderWidth = 1.0;
    bool accentBorder = false;
    friend bool operator==(const ImportCardLook&, const ImportCardLook&) = default;
};
ImportCardLook importCardLook(bool dropTargeted);

class ImportScreen final : public QWidget {
    Q_OBJECT
public:
    // What each control does; an empty action does nothing.
    struct Actions {
        std::function<void()> openAudio;
        std::function<void()> openStems;
        std::function<void()> openSession;
        std::function<void()> openAlbum;
        std::function<void(const QUrl&)> resumeRecentSession;
        std::function<void()> openSupportLink;
    };
    // Makes the column of sessions to resume (the Home list, built above this window); it follows
    // the store itself and is made again only after the lists were empty. Without it a plain
    // column of names stands in.
    using RecentColumnFactory = std::function<QWidget*(document::RecentSessionStore& store,
                                                       std::function<void(const QUrl&)> resume, QWidget* parent)>;

    static constexpr double DROP_CARD_MAX_WIDTH = 540.0;
    static constexpr double RECENT_COLUMN_WIDTH = 320.0;

    // The state and the store outlive the screen.
    ImportScreen(MainWindowState& state, document::RecentSessionStore& recent, Actions actions,
                 QWidget* parent = nullptr, RecentColumnFactory recentColumn = {});

    // Pinned sessions first, then the recent ones that are not pinned.
    std::vector<QUrl> recentList() const;

    QWidget* dropCard() const { return dropCard_; }
    kit::VelmarChip* browseChip() const { return browseChip_; }
    SecondaryImportButton* stemsButton() const { return stemsButton_; }
    SecondaryImportButton* sessionButton() const { return sessionButton_; }
    SecondaryImportButton* albumButton() const { return albumButton_; }
    // Null while there is nothing to resume.
    QWidget* recentColumn() const { return recentColumn_; }
    kit::KitButtonBase* supportLink() const { return supportLink_; }
    ImportCardLook cardLook() const;

    // The support link's address (a setting of the build).
    static QUrl supportAddress();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildHeader();
    QWidget* buildDropCard();
    void refreshRecent();
    void run(const std::function<void()>& action) const;

    MainWindowState& state_;
    document::RecentSessionStore& recent_;
    Actions actions_;
    RecentColumnFactory recentFactory_;
    QHBoxLayout* centreRow_ = nullptr;
    QWidget* dropCard_ = nullptr;
    kit::VelmarChip* browseChip_ = nullptr;
    SecondaryImportButton* stemsButton_ = nullptr;
    SecondaryImportButton* sessionButton_ = nullptr;
    SecondaryImportButton* albumButton_ = nullptr;
    QWidget* recentColumn_ = nullptr;
    kit::KitButtonBase* supportLink_ = nullptr;
};

}  // namespace velmar::ui::main
