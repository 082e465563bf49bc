// The preview: the prepared picture at 480x480 with room for a focus frame around it, the
// guides over it, and the place where the picture is dragged (or moved with the arrow
// keys) to choose the kept part. It paints what it is given, in its own pixels, and tells
// the moves as signals; what a move means is its owner's business.
#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QWidget>
#include <span>

#include "session/kept_part.h"
#include "session/preview_controls.h"

namespace pictavo::app {

// The focus frame's width, outside the picture.
constexpr int kFocusFrame = 2;

// What the preview shows.
struct PreviewContent {
  QImage picture;  // the prepared picture as drawn for the screen; null: none
  // While the kept part moves, the picture is drawn moved by `shift`, and what that pulls
  // in is drawn from `overview` (the whole picture reduced, covering `cover` pixels with its
  // top-left at `overviewAt`), with white beyond it; a null overview pulls in nothing.
  PictureShift shift;
  QImage overview;
  QPoint overviewAt;
  QSize cover;
  std::span<const GuideArea> guides;  // empty: no guides
  bool movable = false;               // the picture has a part to choose
};

class PreviewWidget final : public QWidget {
  Q_OBJECT

 public:
  // Placed with the picture's top-left at `pictureAt` in the parent's pixels.
  PreviewWidget(QPoint pictureAt, QWidget* parent);

  void Show(PreviewContent content);
  const PreviewContent& Content() const { return content_; }

 signals:
  // A drag of a movable picture began; `moved` is how far it has gone since, in pixels.
  void DragStarted();
  void Dragged(QPoint moved);
  void DragFinished();
  // An arrow key asked to move the picture by dx, dy pixels.
  void Nudged(int dx, int dy);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Paints the picture and the guides; the painter's origin is the picture's top-left.
  void OnPaint(QPainter& painter);
  void UpdateCursor();

  PreviewContent content_;
  QPoint dragStart_;
  bool dragging_ = false;
};

}  // namespace pictavo::app
