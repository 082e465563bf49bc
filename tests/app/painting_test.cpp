// The preview and the guide frames, read back from a grab of the window.
#include <QApplication>
#include <QCheckBox>
#include <QFontMetrics>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app_test_support.h"

using namespace pictavo;
using namespace pictavo::app;

namespace {

// The offscreen screen keeps 6 bits a channel; colours are compared within that.
bool Near(QRgb a, QColor b) {
  return std::abs(qRed(a) - b.red()) <= 4 && std::abs(qGreen(a) - b.green()) <= 4 &&
         std::abs(qBlue(a) - b.blue()) <= 4;
}

bool IsInk(QRgb c) { return qGray(c) < 96; }

struct ExpectedFrame {
  QRect rect;  // left, top, width, height
  QString label;
};

QList<ExpectedFrame> ExpectedFor(int target) {
  if (target == 1) return {{QRect(15, 22, 320, 320), "TE"}};
  return {{QRect(15, 22, 320, 320), "TE / T3 Portrait"},
          {QRect(15, 340, 320, 130), "T3 DIA Portrait"},
          {QRect(333, 22, 130, 320), "T3 Landscape"}};
}

// Spots on the edges of every frame of either set, away from the crossings.
QList<QPoint> AllFrameSpots() {
  return {{15, 100},  {100, 22},  {334, 100}, {100, 341}, {15, 400},
          {100, 469}, {333, 200}, {400, 22},  {462, 200}, {400, 341}};
}

}  // namespace

class PaintingTest : public QObject {
  Q_OBJECT

 private slots:
  void guidesReadBack_data() {
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("withPicture");
    QTest::newRow("te") << 1 << false;
    QTest::newRow("t3") << 0 << false;
    QTest::newRow("both") << 2 << false;
    QTest::newRow("stored-7-draws-t3") << 7 << false;
    QTest::newRow("te-over-a-picture") << 1 << true;
    QTest::newRow("both-over-a-picture") << 2 << true;
  }

  void guidesReadBack() {
    QFETCH(int, target);
    QFETCH(bool, withPicture);
    test::WindowFixture window;
    window.dialog.SetSettings(WindowSettings{TargetDisplayFromNumber(target), {}});
    window.Show();
    if (withPicture) {
      // Yellow: neither the etched lines nor the ink can be mistaken for it.
      QVERIFY(window.Load(window.Picture("p.png", 480, 480, QColor(255, 255, 0))));
    }
    window.Control<QCheckBox>(IDC_GUIDES_CHECK)->click();
    const QImage shot = window.dialog.grab().toImage();
    const QPalette& pal = window.dialog.palette();
    const QFontMetrics metrics(QApplication::font());

    for (const ExpectedFrame& f : ExpectedFor(target)) {
      const QRect& r = f.rect;
      const int midX = r.left() + r.width() / 2 + 7;
      const int midY = r.top() + r.height() / 2 + 7;
      // Etched: dark outer top and left, light outer bottom and right.
      QVERIFY2(Near(shot.pixel(r.left(), midY), pal.dark().color()), qPrintable(f.label));
      QVERIFY2(Near(shot.pixel(midX, r.top()), pal.dark().color()), qPrintable(f.label));
      QVERIFY2(Near(shot.pixel(r.right(), midY), pal.light().color()), qPrintable(f.label));
      QVERIFY2(Near(shot.pixel(midX, r.bottom()), pal.light().color()), qPrintable(f.label));

      // The label's ink starts 5 pixels in from the frame's corner and is as wide as
      // the label's text.
      QRect ink;
      for (int y = r.top() + 2; y < r.top() + 5 + metrics.height() + 4; ++y) {
        for (int x = r.left() + 2; x < r.right() - 2; ++x) {
          if (IsInk(shot.pixel(x, y))) ink |= QRect(x, y, 1, 1);
        }
      }
      QVERIFY2(!ink.isEmpty(), qPrintable(f.label));
      QVERIFY2(ink.left() >= r.left() + 5 && ink.left() <= r.left() + 7, qPrintable(f.label));
      QVERIFY2(ink.top() >= r.top() + 5 && ink.top() <= r.top() + 5 + metrics.ascent(),
               qPrintable(f.label));
      QVERIFY2(std::abs(ink.width() - metrics.boundingRect(f.label).width()) <= 3,
               qPrintable(QStringLiteral("%1: ink %2 wide").arg(f.label).arg(ink.width())));
    }

    if (target == 1) {
      // The T3 strips are not drawn for the TE.
      for (QPoint p : {QPoint(400, 22), QPoint(462, 200), QPoint(100, 469)}) {
        QVERIFY(!Near(shot.pixel(p), pal.dark().color()) &&
                !Near(shot.pixel(p), pal.light().color()));
      }
    }
  }

  void noGuidesWhenUnticked() {
    test::WindowFixture window;
    window.dialog.SetSettings(WindowSettings{TargetDisplay::kBoth, {}});
    window.Show();
    const QImage shot = window.dialog.grab().toImage();
    const QColor background = window.dialog.palette().window().color();
    for (QPoint p : AllFrameSpots()) {
      QVERIFY2(
          Near(shot.pixel(p), background),
          qPrintable(QStringLiteral("%1,%2: %3").arg(p.x()).arg(p.y()).arg(shot.pixel(p), 0, 16)));
    }
  }

  // Switching the target with the guides on repaints them for the new target.
  void targetChangeRedrawsGuides() {
    test::WindowFixture window;
    window.dialog.SetSettings(WindowSettings{TargetDisplay::kBoth, {}});
    window.Show();
    window.Control<QCheckBox>(IDC_GUIDES_CHECK)->click();
    QVERIFY(Near(window.dialog.grab().toImage().pixel(400, 22),
                 window.dialog.palette().dark().color()));
    window.Control<QRadioButton>(IDC_TARGET_TE)->click();
    QVERIFY(!Near(window.dialog.grab().toImage().pixel(400, 22),
                  window.dialog.palette().dark().color()));
  }

  // The picture fills exactly the 480x480 preview at 15,22.
  void previewIsPaintedInPlace() {
    test::WindowFixture window;
    window.Show();
    QVERIFY(window.Load(window.Picture("p.png", 480, 480, QColor(0, 0, 255))));
    const QImage shot = window.dialog.grab().toImage();
    const QColor background = window.dialog.palette().window().color();
    auto isBlue = [](QRgb c) { return qBlue(c) > 200 && qRed(c) < 40 && qGreen(c) < 40; };
    for (QPoint p : {QPoint(15, 22), QPoint(494, 22), QPoint(15, 501), QPoint(494, 501)}) {
      QVERIFY2(isBlue(shot.pixel(p)), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    }
    for (QPoint p : {QPoint(13, 100), QPoint(496, 100), QPoint(100, 503)}) {
      QVERIFY(!isBlue(shot.pixel(p)));
    }
    Q_UNUSED(background);

    // A failed load leaves the picture; the next repaint draws it as before.
    QSignalSpy ready(&window.dialog, &CAgendaBgDlg::PreviewReady);
    window.platform.filesToOpen << window.dir.filePath("missing.png");
    window.Button(IDC_LOAD_BUTTON)->click();
    QVERIFY(test::Received(ready));
    window.dialog.GetDlgItem(IDC_PREVIEW_GROUP)->update();
    QVERIFY(isBlue(window.dialog.grab().toImage().pixel(200, 200)));
  }
};

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  PaintingTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "painting_test.moc"
