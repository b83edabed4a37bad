#include "shell/main_window.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QUrl>

#include "document/app_model.h"
#include "ui/kit/motion.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/theme_state.h"

namespace velmar::shell {

using ui::kit::Theme;

std::vector<std::string> droppedLocalFiles(const QList<QUrl>& urls) {
    std::vector<std::string> files;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) return {};
        files.push_back(url.toLocalFile().toStdString());
    }
    return files;
}

// Draws the placeholder: the window's background, the song (or the invitation) in the middle and
// the status line along the bottom. Colours are resolved at paint time.
class MainWindow::Placeholder final : public QWidget {
public:
    Placeholder(QWidget* parent, std::function<void(const std::vector<std::string>&)> openDropped)
        : QWidget(parent), openDropped_(std::move(openDropped)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAcceptDrops(true);
        ui::kit::repaintOnThemeChange(this);
    }

    void setTexts(QString headline, QString detail, QString status, QString error) {
        headline_ = std::move(headline);
        detail_ = std::move(detail);
        status_ = std::move(status);
        error_ = std::move(error);
        setAccessibleName(headline_);
        setAccessibleDescription(status_);
        update();
    }
    const QString& headline() const { return headline_; }
    const QString& status() const { return status_; }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls() && !droppedLocalFiles(event->mimeData()->urls()).empty()) {
            event->acceptProposedAction();
        }
    }
    void dropEvent(QDropEvent* event) override {
        const std::vector<std::string> files = droppedLocalFiles(event->mimeData()->urls());
        if (files.empty()) return;
        event->acceptProposedAction();
        // Opened on the next turn: a question it asks must not hold the file manager's drag open.
        QPointer<Placeholder> guard(this);
        ui::kit::uiScheduler().schedule(0.0, [guard, files] {
            if (guard && guard->openDropped_) guard->openDropped_(files);
        });
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient background(0, 0, 0, height());
        background.setColorAt(0, Theme::bgTop.resolve());
        background.setColorAt(1, Theme::bg.resolve());
        painter.fillRect(rect(), background);

        // The drop area: a card with a dashed outline.
        const QRectF card = QRectF(rect()).adjusted(48, 48, -48, -96);
        QPainterPath outline;
        outline.addRoundedRect(card, 22, 22);
        painter.fillPath(outline, Theme::cardFill.resolve());
        QPen dashed(Theme::stroke.resolve(), 1.5, Qt::DashLine);
        dashed.setDashPattern({6, 6});
        painter.setPen(dashed);
        painter.drawPath(outline);

        painter.setPen(Theme::textPrimary.resolve());
        painter.setFont(ui::kit::kitFont(28, QFont::DemiBold));
        const QRectF headlineBox(card.left(), card.center().y() - 44, card.width(), 44);
        painter.drawText(headlineBox, Qt::AlignHCenter | Qt::AlignBottom, headline_);
        painter.setPen(Theme::textSecondary.resolve());
        painter.setFont(ui::kit::kitFont(Theme::Typography::supporting));
        painter.drawText(QRectF(card.left(), card.center().y() + 8, card.width(), 24), Qt::AlignCenter, detail_);

        // The status line.
        const QRectF bar(0, height() - 48, width(), 48);
        painter.fillRect(bar, Theme::cardBottom.resolve());
        painter.setPen(Theme::hairline.resolve());
        painter.drawLine(bar.topLeft(), bar.topRight());
        painter.setFont(ui::kit::kitFont(Theme::Typography::supporting));
        painter.setPen(Theme::textSecondary.resolve());
        const QRectF statusBox = bar.adjusted(24, 0, -24, 0);
        painter.drawText(statusBox, Qt::AlignVCenter | Qt::AlignLeft,
                         painter.fontMetrics().elidedText(status_, Qt::ElideRight, int(statusBox.width() / 2)));
        if (!error_.isEmpty()) {
            painter.setPen(Theme::accent.toQColor());
            painter.drawText(statusBox, Qt::AlignVCenter | Qt::AlignRight,
                             painter.fontMetrics().elidedText(error_, Qt::ElideLeft, int(statusBox.width() / 2)));
        }
    }

private:
    std::function<void(const std::vector<std::string>&)> openDropped_;
    QString headline_;
    QString detail_;
    QString status_;
    QString error_;
};

MainWindow::MainWindow(document::AppModel& model, Hooks hooks, QWidget* parent)
    : QMainWindow(parent), model_(model), hooks_(std::move(hooks)) {
    setWindowTitle(QStringLiteral("Velmar"));
    placeholder_ = new Placeholder(this, hooks_.openDropped);
    setCentralWidget(placeholder_);
    connect(&model_, &document::AppModel::documentChanged, this, [this](document::DocProp prop) {
        switch (prop) {
        case document::DocProp::pendingImport:
            loadPendingImport();
            break;
        case document::DocProp::inputURL:
        case document::DocProp::stems:
            if (hooks_.sessionChanged) hooks_.sessionChanged();
            refresh();
            break;
        case document::DocProp::status:
        case document::DocProp::errorMessage:
            refresh();
            break;
        default:
            break;
        }
    });
    refresh();
}

QString MainWindow::statusText() const { return placeholder_->status(); }

QString MainWindow::headline() const { return placeholder_->headline(); }

QWidget* MainWindow::contentView() const { return placeholder_; }

void MainWindow::refresh() {
    const bool open = model_.inputURL().has_value();
    const auto stems = model_.stems().size();
    QString detail;
    if (stems > 0) {
        detail = QStringLiteral("%1 stems").arg(stems);
    }
    placeholder_->setTexts(open ? QString::fromStdString(model_.fileName()) : QStringLiteral("Velmar"), detail,
                           QString::fromStdString(model_.status()),
                           QString::fromStdString(model_.errorMessage().value_or(std::string())));
}

void MainWindow::loadPendingImport() {
    if (!model_.pendingImport() || importQueued_) return;
    // Loaded on the next turn, never inside the model's own notification.
    importQueued_ = true;
    QPointer<MainWindow> guard(this);
    ui::kit::uiScheduler().schedule(0.0, [guard] {
        if (!guard) return;
        guard->importQueued_ = false;
        if (guard->model_.pendingImport()) guard->model_.completeImport(guard->model_.canRunSmartAnalysis());
    });
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (hooks_.shouldClose && !hooks_.shouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

}  // namespace velmar::shell
