#include "ui/studio/stems/stem_confirmation.h"

#include <QMessageBox>
#include <QPushButton>

namespace velmar::ui::studio::stems {

QMessageBox* stemConfirmation(QWidget* parent, const QString& objectName, const QString& title, const QString& message,
                              const QString& destructive, QPushButton** confirm) {
    auto* alert = new QMessageBox(parent);
    alert->setObjectName(objectName);
    alert->setIcon(QMessageBox::Warning);
    alert->setText(title);
    alert->setInformativeText(message);
    QPushButton* cancel = alert->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    *confirm = alert->addButton(destructive, QMessageBox::DestructiveRole);
    alert->setDefaultButton(cancel);
    alert->setEscapeButton(cancel);
    alert->setWindowModality(Qt::WindowModal);
    return alert;
}

}  // namespace velmar::ui::studio::stems
