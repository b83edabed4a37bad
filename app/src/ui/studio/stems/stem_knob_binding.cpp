#include "ui/studio/stems/stem_knob_binding.h"

#include <QEvent>
#include <QObject>

#include <memory>
#include <optional>

#include "document/app_model.h"
#include "ui/kit/knob.h"
#include "ui/kit/motion.h"

namespace velmar::ui::studio::stems {

namespace {

struct StemKnobGesture {
    std::function<document::StemBinding<double>()> make;
    std::optional<document::StemBinding<double>> running;
    void begin() {
        running = make();
        running->beginGesture();
    }
    void end() {
        if (running) running->endGesture();
        running.reset();
    }
};

// Ends a drag's gesture when the button comes up.
class StemKnobRelease final : public QObject {
public:
    StemKnobRelease(std::shared_ptr<StemKnobGesture> gesture, QObject* parent)
        : QObject(parent), gesture_(std::move(gesture)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // The knob reports a drag's held last step as it handles the release or its hiding, after
        // this filter: the gesture ends once that report has gone to the stem the drag began on.
        if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Hide)
            kit::uiScheduler().schedule(0.0, [gesture = gesture_] { gesture->end(); });
        return false;
    }

private:
    std::shared_ptr<StemKnobGesture> gesture_;
};

}  // namespace

void bindStemKnob(kit::Knob* knob, document::AppModel& model, std::function<document::StemBinding<double>()> binding,
                  std::function<double(double)> toField) {
    auto gesture = std::make_shared<StemKnobGesture>();
    gesture->make = std::move(binding);
    knob->installEventFilter(new StemKnobRelease(gesture, knob));
    QObject::connect(knob, &kit::Knob::editStarted, knob, [&model, gesture] {
        // One undo step per edit, taken before its first change.
        model.checkpoint();
        gesture->begin();
    });
    QObject::connect(knob, &kit::Knob::valueEdited, knob, [knob, gesture, toField](double position) {
        if (!gesture->running) gesture->begin();
        gesture->running->set(toField ? toField(position) : position);
        // A step, a reset or a typed value is a whole edit; a drag ends on release.
        if (!knob->dragging()) gesture->end();
    });
}

}  // namespace velmar::ui::studio::stems
