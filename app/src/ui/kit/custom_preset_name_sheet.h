#pragma once
// The small window-modal sheet that asks for a custom preset's name, for saving the current
// controls as a new preset and for renaming one. It only edits the name (every keystroke is
// reported) and reports the user's choice; it neither stores presets nor closes itself: the host
// does both in its handlers of cancelled() and committed() and reads the name it was told of,
// untrimmed. Main thread only.
#include <QDialog>
#include <QString>

class QLineEdit;

namespace velmar::ui::kit {

class VelmarButton;

class CustomPresetNameSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int WIDTH = 390;

    CustomPresetNameSheet(const QString& title, const QString& message, const QString& name,
                          const QString& primaryTitle, QWidget* parent = nullptr);

    QString name() const;
    // Sets the name shown (without reporting it).
    void setName(const QString& name);
    // The name has something besides white space and line breaks.
    bool canCommit() const;
    static bool canCommit(const QString& name);

    QLineEdit* nameField() const { return field_; }
    VelmarButton* cancelButton() const { return cancel_; }
    VelmarButton* primaryButton() const { return primary_; }

    // Confirms when the name can be committed; otherwise does nothing.
    void commit();
    // Escape and the Cancel button: reports the cancel, stays open.
    void reject() override;

Q_SIGNALS:
    void nameEdited(const QString& name);
    void cancelled();
    void committed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    QLineEdit* field_;
    VelmarButton* cancel_;
    VelmarButton* primary_;
};

}  // namespace velmar::ui::kit
