/*
 * Paints the content handed to Show and turns mouse and key events into signals, without moving
 * the picture itself: that takes another Show with a new shift. A drag runs from press through
 * moves to release, and dragging_ carries its state between those handlers. Painting goes from the
 * focus frame through the picture to the guides, so the guides stay on top.
 */
#include "app/preview_widget.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <utility>

#include "app/preview_guides.h"
#include "imaging/prepare/fit.h"

namespace pictavo::app {

PreviewWidget::PreviewWidget(QPoint pictureAt, QWidget* parent) : QWidget(parent) {
  setObjectName("IDC_PREVIEW");
  setFocusPolicy(Qt::StrongFocus);
  // The picture with room around it for the focus frame, which never covers a pixel of it.
  setGeometry(pictureAt.x() - kFocusFrame, pictureAt.y() - kFocusFrame,
              kPreviewSize + 2 * kFocusFrame, kPreviewSize + 2 * kFocusFrame);
}

void PreviewWidget::Show(PreviewContent content) {
  // The guides are only a span, so the areas behind it must outlive this content.
  content_ = std::move(content);
  // This ends a drag under way without DragFinished; the later release finds dragging_ false and
  // emits nothing.
  if (!content_.movable) dragging_ = false;
  update();
}

void PreviewWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (hasFocus()) {
    const QColor colour = palette().color(QPalette::Active, QPalette::Highlight);
    const int outer = kPreviewSize + 2 * kFocusFrame;
    painter.fillRect(0, 0, outer, kFocusFrame, colour);
    painter.fillRect(0, outer - kFocusFrame, outer, kFocusFrame, colour);
    // The side bars fill only the 480 pixels between the top and bottom ones, in a widget 484
    // pixels high.
    painter.fillRect(0, kFocusFrame, kFocusFrame, kPreviewSize, colour);
    painter.fillRect(outer - kFocusFrame, kFocusFrame, kFocusFrame, kPreviewSize, colour);
  }
  painter.translate(kFocusFrame, kFocusFrame);
  painter.setClipRect(0, 0, kPreviewSize, kPreviewSize);
  OnPaint(painter);
}

void PreviewWidget::OnPaint(QPainter& painter) {
  if (!content_.picture.isNull()) {
    painter.save();
    painter.setClipRect(0, 0, kPreviewSize, kPreviewSize);
    const QPoint shift(content_.shift.dx, content_.shift.dy);
    if (shift != QPoint() && !content_.overview.isNull()) {
      // The part being pulled in, from the reduced whole, with the fit's white beyond it.
      painter.fillRect(0, 0, kPreviewSize, kPreviewSize, Qt::white);
      painter.drawImage(QRect(content_.overviewAt, content_.cover), content_.overview);
    }
    // Drawn last, so the overview shows only where the picture has moved away: with a shift of 10,
    // 0, in the 10 leftmost columns.
    painter.drawImage(shift, content_.picture);
    painter.restore();
  }
  if (!content_.guides.empty()) {
    DrawGuides(painter, content_.guides, palette(), QApplication::font());
  }
}

void PreviewWidget::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  update();
}

void PreviewWidget::focusOutEvent(QFocusEvent* event) {
  QWidget::focusOutEvent(event);
  update();
}

void PreviewWidget::UpdateCursor() {
  setCursor(content_.movable ? (dragging_ ? Qt::ClosedHandCursor : Qt::OpenHandCursor)
                             : Qt::ArrowCursor);
}

void PreviewWidget::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && content_.movable) {
    dragging_ = true;
    // Includes the focus frame's offset, which cancels out because only differences are emitted.
    dragStart_ = event->position().toPoint();
    emit DragStarted();
  }
  UpdateCursor();
}

void PreviewWidget::mouseMoveEvent(QMouseEvent* event) {
  UpdateCursor();
  if (dragging_) emit Dragged(event->position().toPoint() - dragStart_);
}

void PreviewWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && dragging_) {
    // Cleared before the cursor is chosen, so the hand opens, and before the signal, so a slot
    // sees the drag as over.
    dragging_ = false;
    UpdateCursor();
    emit DragFinished();
    return;
  }
  UpdateCursor();
}

void PreviewWidget::keyPressEvent(QKeyEvent* event) {
  // Arrow keys are reported even when the picture is not movable; the receiver has to decide.
  const int step = event->modifiers().testFlag(Qt::ShiftModifier) ? kArrowStepLarge : kArrowStep;
  switch (event->key()) {
    case Qt::Key_Left:
      emit Nudged(-step, 0);
      return;
    case Qt::Key_Right:
      emit Nudged(step, 0);
      return;
    case Qt::Key_Up:
      emit Nudged(0, -step);
      return;
    case Qt::Key_Down:
      emit Nudged(0, step);
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

}  // namespace pictavo::app
