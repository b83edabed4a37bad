#pragma once
// The stem editor's confirmations of a reset or revert: a warning with "Cancel" (the default and
// Escape) beside one destructive button, modal to its window only. Main thread only.
#include <QString>

class QMessageBox;
class QPushButton;
class QWidget;

namespace velmar::ui::studio::stems {

// Made, not opened: the caller connects `finished` and opens it; `confirm` is the destructive
// button, to compare with the clicked one.
QMessageBox* stemConfirmation(QWidget* parent, const QString& objectName, const QString& title, const QString& message,
                              const QString& destructive, QPushButton** confirm);

}  // namespace velmar::ui::studio::stems
