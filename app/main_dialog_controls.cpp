/*
 * Switches on a template entry's kind to build the matching Qt widget, with the look and stepping
 * that kind needs. Position, id, slider range and signals are not set here, so the caller has to
 * supply them.
 */
#include "app/main_dialog_controls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

#include "imaging/prepare/prepare.h"

namespace pictavo::app {

// A non-null parent owns the returned widget; otherwise the caller must delete it.
QWidget* MakeControl(const ControlTemplate& t, QWidget* parent) {
  const QString text = QString::fromUtf8(t.text);
  switch (t.kind) {
    case ControlKind::kGroupBox:
      return new QGroupBox(text, parent);
    case ControlKind::kSlider: {
      auto* slider = new QSlider(Qt::Horizontal, parent);
      slider->setTickPosition(QSlider::TicksAbove);
      slider->setTickInterval(1);
      slider->setSingleStep(1);
      // A fifth of the range in whole numbers: a range of 20 would give 4, one below 5 would give
      // 0.
      slider->setPageStep((kSliderMax - kSliderMin) / 5);
      return slider;
    }
    case ControlKind::kValueLabel: {
      auto* label = new QLabel(text, parent);
      label->setAlignment(Qt::AlignCenter);
      label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
      return label;
    }
    case ControlKind::kStatic: {
      auto* label = new QLabel(text, parent);
      // QLabel centres text vertically by default, which would lower it in a tall box.
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return label;
    }
    case ControlKind::kCheckBox:
      return new QCheckBox(text, parent);
    case ControlKind::kPushButton: {
      auto* button = new QPushButton(text, parent);
      // Enter is handled by the window itself (see keyPressEvent).
      button->setAutoDefault(false);
      return button;
    }
    case ControlKind::kEdit:
      return new QLineEdit(text, parent);
    case ControlKind::kProgress: {
      auto* bar = new QProgressBar(parent);
      bar->setTextVisible(false);
      return bar;
    }
    case ControlKind::kRadio: {
      auto* radio = new QRadioButton(text, parent);
      // The group is one tab stop, the checked button's (see the window's binding).
      radio->setFocusPolicy(Qt::ClickFocus);
      return radio;
    }
  }
  // Reached only when a kind has no case above.
  return nullptr;
}

}  // namespace pictavo::app
