// The window's layout from the font's metrics alone, no window: the template's dialog
// units in pixels, texts widened into free room or the units widened until they fit, and
// the Preview group around the fixed picture.
#include <QTest>
#include <string>

#include "app/main_dialog_layout.h"
#include "imaging/prepare/fit.h"

using namespace pictavo;
using namespace pictavo::app;

namespace {

// A font whose texts take `perChar` pixels a character.
DialogFontMetrics FontOf(DialogUnits units, int perChar, int groupFrameTop = 7) {
  DialogFontMetrics font;
  font.units = units;
  font.textWidth = [perChar](const ControlTemplate& t) {
    return perChar * static_cast<int>(std::string(t.text).size());
  };
  font.groupFrameTop = groupFrameTop;
  return font;
}

}  // namespace

class LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  // The classic font: every control where its dialog units put it, the Preview group too
  // (its frame already passes 3 pixels from the picture on the left and the right).
  void classicFontKeepsTheTemplate() {
    const MainDialogLayout layout = LayOutMainDialog(FontOf(DialogUnits(6, 13), 4));
    QCOMPARE(layout.units.baseX(), 6);
    QCOMPARE(layout.size, QSize(648, 683));
    QCOMPARE(layout.rects.at(IDC_LOAD_BUTTON), QRect(515, 107, 116, 23));
    QCOMPARE(layout.rects.at(IDC_GAMMA_SLIDER), QRect(77, 536, 207, 34));
    QCOMPARE(layout.rects.at(IDC_ADJUST_GROUP), QRect(11, 514, 489, 153));
    QCOMPARE(layout.rects.at(IDC_PREVIEW_GROUP), QRect(11, 7, 488, 501));
    QCOMPARE(layout.rects.size(), MainDialogControls().size());
  }

  // A wider font scales the template, but the picture keeps its 480 pixels: the Preview
  // group's right edge stays as close to it as the left edge is, with no band beside it.
  void previewGroupHugsThePicture_data() {
    QTest::addColumn<int>("baseX");
    QTest::addColumn<int>("baseY");
    QTest::addColumn<int>("frameTop");
    QTest::addColumn<QRect>("group");
    QTest::newRow("classic") << 6 << 13 << 7 << QRect(11, 7, 488, 501);
    QTest::newRow("debian-default") << 7 << 15 << 8 << QRect(12, 8, 486, 578);
    QTest::newRow("large-title") << 9 << 20 << 15 << QRect(12, 4, 486, 776);
  }
  void previewGroupHugsThePicture() {
    QFETCH(int, baseX);
    QFETCH(int, baseY);
    QFETCH(int, frameTop);
    QFETCH(QRect, group);
    const MainDialogLayout layout =
        LayOutMainDialog(FontOf(DialogUnits(baseX, baseY), 4, frameTop));
    const QRect box = layout.rects.at(IDC_PREVIEW_GROUP);
    QCOMPARE(box, group);
    const QRect picture(kPreviewLeft, kPreviewTop, kPreviewSize, kPreviewSize);
    QCOMPARE(picture.left() - box.left(), box.right() - picture.right());
    QVERIFY(box.top() + frameTop < picture.top());
    // The Adjustments group below keeps its template width.
    QCOMPARE(layout.rects.at(IDC_ADJUST_GROUP).width(), layout.units.ToPixelsX(326));
  }

  // A text wider than its box takes the free room beside it within its group, never over
  // another control; where there is none, the units grow until every text fits.
  void textsFitTheirBoxes_data() {
    QTest::addColumn<int>("perChar");
    QTest::addColumn<int>("wantBaseX");
    QTest::newRow("narrow") << 4 << 6;
    // "Brightness" needs 70 pixels between the group's inside and the slider: 69 at 7.
    QTest::newRow("wide") << 7 << 8;
    QTest::newRow("very-wide") << 10 << 11;
  }
  void textsFitTheirBoxes() {
    QFETCH(int, perChar);
    QFETCH(int, wantBaseX);
    const MainDialogLayout layout = LayOutMainDialog(FontOf(DialogUnits(6, 13), perChar));
    QCOMPARE(layout.units.baseX(), wantBaseX);
    for (const ControlTemplate& t : MainDialogControls()) {
      if (!IsTextControl(t.kind) || t.text[0] == '\0') continue;
      const QRect box = layout.rects.at(t.id);
      QVERIFY2(box.width() >= perChar * static_cast<int>(std::string(t.text).size()), t.name);
      for (const ControlTemplate& o : MainDialogControls()) {
        if (o.id == t.id) continue;
        const QRect other = layout.rects.at(o.id);
        if (o.kind == ControlKind::kGroupBox) {
          if (other.contains(layout.units.ToPixelsX(t.x), layout.units.ToPixelsY(t.y))) {
            QVERIFY2(other.contains(box), t.name);
          }
        } else {
          QVERIFY2(!other.intersects(box), qPrintable(QString::fromLatin1(t.name) + " over " +
                                                      QString::fromLatin1(o.name)));
        }
      }
    }
  }
};

QTEST_GUILESS_MAIN(LayoutTest)
#include "layout_test.moc"
