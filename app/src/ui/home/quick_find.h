#pragma once
// The Quick Find palette: the words of each destination (title, subtitle, symbol), their ranking
// for a typed query, and the sheet that lists them. The palette only reports: a picked destination
// goes to `choose`, a dismissal to `close`; the navigation is the main window's. Main thread only.
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

#include "ui/kit/buttons.h"
#include "ui/main/workspace_enums.h"

class QLineEdit;
class QScrollArea;

namespace velmar::ui::kit {
class VelmarIconButton;
class TextLabel;
}  // namespace velmar::ui::kit

namespace velmar::ui::home {

using main::QuickFindDestination;

QString quickFindTitle(QuickFindDestination destination);
// "Studio · " and the section word, or "Listening tools".
QString quickFindSubtitle(QuickFindDestination destination);
QString quickFindIcon(QuickFindDestination destination);
// The destination's raw word ("monoBass").
QString quickFindRawValue(QuickFindDestination destination);
// "quick-find-" and the raw word: the identity of the panel the destination stands for.
QString quickFindTargetIdentity(QuickFindDestination destination);

// The destinations matching `query`: every white-space separated piece, lower-cased, must occur in
// the title, subtitle and keywords (lower-cased, joined by spaces). Those whose title holds the
// whole trimmed query come first; each group keeps the catalogue order. No piece: all 21.
std::vector<QuickFindDestination> quickFindResults(const QString& query);

class QuickFindRow;

class QuickFindView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int WIDTH = 540;
    static constexpr int LIST_HEIGHT = 340;
    static inline const QString NO_MATCH_TEXT = QStringLiteral("No matches. Try “bass”, “EQ”, or “headphones”.");

    QuickFindView(std::function<void(QuickFindDestination)> choose, std::function<void()> close,
                  QWidget* parent = nullptr);

    QString query() const;
    void setQuery(const QString& query);
    int selected() const { return selected_; }
    // The results for the query now (never kept).
    std::vector<QuickFindDestination> results() const { return quickFindResults(query()); }
    // Moves the selection by `step`, held inside the results.
    void move(int step);
    // Picks the selected result; nothing when the selection lies outside the results.
    void openSelection();
    // The rows on show, in order; the no-match text while there are none.
    std::vector<QuickFindRow*> rows() const { return rows_; }
    kit::TextLabel* noMatchLabel() const { return noMatch_; }
    QLineEdit* searchField() const { return field_; }
    kit::VelmarIconButton* closeButton() const { return closeButton_; }
    QScrollArea* list() const { return scroll_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    void markSelection();
    void revealSelection();
    std::function<void(QuickFindDestination)> choose_;
    std::function<void()> close_;
    QLineEdit* field_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* listContent_ = nullptr;
    kit::TextLabel* noMatch_ = nullptr;
    kit::VelmarIconButton* closeButton_ = nullptr;
    std::vector<QuickFindRow*> rows_;
    int selected_ = 0;
};

// One result: symbol, title over subtitle, and the return arrow while selected.
class QuickFindRow final : public kit::KitButtonBase {
    Q_OBJECT
public:
    QuickFindRow(QuickFindDestination destination, QWidget* parent = nullptr);
    QuickFindDestination destination() const { return destination_; }
    void setSelectedRow(bool selected);
    bool selectedRow() const { return selected_; }
    bool accessibleSelected() const override { return selected_; }

protected:
    QSizeF contentSize() const override;
    void paintContent(QPainter& painter, const QRectF& rect) override;
    std::optional<double> rectRingRadius() const override { return 10.0; }

private:
    QuickFindDestination destination_;
    bool selected_ = false;
};

}  // namespace velmar::ui::home
