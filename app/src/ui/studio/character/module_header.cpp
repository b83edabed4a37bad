#include "ui/studio/character/module_header.h"

#include <QAbstractButton>
#include <QHBoxLayout>

#include "document/app_model.h"
#include "ui/kit/buttons.h"
#include "ui/kit/knob.h"
#include "ui/kit/text.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltips.h"
#include "ui/studio/character/cleanup_module.h"

namespace velmar::ui::studio::character {

using kit::Theme;

kit::TextLabel* characterSectionLabel(const QString& text, QWidget* parent) {
    auto* label = new kit::TextLabel(text, kit::kitFont(Theme::Typography::control), Theme::textDim, parent);
    label->setTracking(0.55);
    return label;
}

QHBoxLayout* characterModuleHeader(const QString& title, const QString& summary, QWidget* middle,
                                   const std::vector<QWidget*>& trailing, QWidget* parent) {
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    kit::TextLabel* label = characterSectionLabel(title, parent);
    label->setMinimumHeight(36);
    kit::tip(label, summary);
    label->setAccessibleDescription(summary);
    header->addWidget(label);
    header->addStretch(1);
    header->addSpacing(8);
    if (middle) {
        middle->setParent(parent);
        header->addWidget(middle);
        header->addStretch(1);
        header->addSpacing(8);
    }
    for (QWidget* widget : trailing) {
        widget->setParent(parent);
        header->addWidget(widget);
    }
    return header;
}

kit::ListenChip* characterListenChip(document::AppModel& model, model::AuditionTarget target, bool on,
                                     const QString& objectName, const QString& tip, QWidget* parent) {
    auto* listen = new kit::ListenChip(on, false, false, false, std::nullopt, parent);
    listen->setObjectName(objectName);
    kit::tip(listen, tip);
    QObject::connect(listen, &QAbstractButton::clicked, listen, [&model, target] { model.toggleRealtimeDelta(target); });
    return listen;
}

QWidget* characterKnobTile(kit::Knob* knob, const QString& caption, const QString& detail, int knobWidth,
                           QWidget* parent) {
    auto* content = new QWidget;
    auto* line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(14);
    knob->setParent(content);
    knob->setMinimumWidth(knobWidth);
    line->addWidget(knob, 0, Qt::AlignVCenter);
    auto* text = new kit::TextLabel(caption, kit::kitFont(11, QFont::DemiBold), Theme::textPrimary, content);
    text->setWrapping(true);
    line->addWidget(text, 1, Qt::AlignVCenter | Qt::AlignLeft);
    QWidget* tile = characterControlTile(content, 108, parent);
    kit::tip(tile, detail);
    return tile;
}

}  // namespace velmar::ui::studio::character
