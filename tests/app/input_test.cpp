// The window as users meet it: real pointer and key events delivered through the window at
// the controls' places, and what a grab of the whole window (children included) shows.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "app_test_support.h"
#include "imaging/prepare/fit.h"
#include "session/preview_controls.h"

using namespace pictavo;
using namespace pictavo::app;

namespace {

enum class Effect { kNone, kButtonRuns, kEditTakesText, kToggles, kSelects, kSliderMoves };

QPoint CentreOf(const CAgendaBgDlg& dialog, int id) {
  return dialog.GetDlgItem(id)->geometry().center();
}

using test::WriteBusyPicture;

// A point on a slider's groove, three quarters along, in its parent's pixels.
QPoint GrooveSpot(const QSlider& slider) {
  QStyleOptionSlider option;
  option.initFrom(&slider);
  option.orientation = slider.orientation();
  option.minimum = slider.minimum();
  option.maximum = slider.maximum();
  option.sliderPosition = slider.sliderPosition();
  option.sliderValue = slider.value();
  option.tickPosition = slider.tickPosition();
  option.tickInterval = slider.tickInterval();
  option.subControls = QStyle::SC_All;
  const QRect groove =
      slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, &slider);
  return slider.mapToParent(QPoint(groove.left() + groove.width() * 3 / 4, groove.center().y()));
}

void TypeThroughWindow(CAgendaBgDlg& dialog, const QString& text) {
  for (QChar c : text) QTest::keyClick(dialog.windowHandle(), c.toLatin1());
}

// Once a modal box is up (its loop runs), notes its name and closes it.
void CloseModalWhenShown(QString& seen) {
  QTimer::singleShot(100, [&seen] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      seen = box->objectName();
      box->close();
    }
  });
}

// A database's bytes with its three dates (creation, modification, backup) zeroed, so two
// written at different moments compare by content.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  if (bytes.size() >= 48) bytes.replace(36, 12, QByteArray(12, '\0'));
  return bytes;
}

// What the command line writes for the same picture and settings.
QByteArray CliDatabase(const QString& picture, const QString& name, const QString& target,
                       const QStringList& more = {}) {
  QTemporaryDir out;
  QProcess cli;
  cli.start(QStringLiteral(PICTAVO_CLI),
            QStringList{"generate", picture, "--name", name, "--target", target, "--output-dir",
                        out.path()} +
                more);
  if (!cli.waitForFinished(60000) || cli.exitCode() != 0) return {};
  return ReadAll(out.filePath("F3T3Agenda" + name + ".pdb"));
}

}  // namespace

Q_DECLARE_METATYPE(Effect)

class InputTest : public QObject {
  Q_OBJECT

 private slots:
  // Every control answers a click at its centre, delivered through the window: the control
  // is the widget found there, and the click does what that kind of control does.
  void everyControlAnswersTheMouse_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<Effect>("effect");
    const std::pair<int, Effect> rows[] = {
        {IDC_GAMMA_SLIDER, Effect::kSliderMoves},
        {IDC_GAMMA_VALUE, Effect::kNone},
        {IDC_GAMMA_LABEL, Effect::kNone},
        {IDC_BRIGHTNESS_SLIDER, Effect::kSliderMoves},
        {IDC_BRIGHTNESS_VALUE, Effect::kNone},
        {IDC_BRIGHTNESS_LABEL, Effect::kNone},
        {IDC_CONTRAST_SLIDER, Effect::kSliderMoves},
        {IDC_CONTRAST_VALUE, Effect::kNone},
        {IDC_CONTRAST_LABEL, Effect::kNone},
        {IDC_MASK_CHECK, Effect::kToggles},
        {IDC_LOAD_BUTTON, Effect::kButtonRuns},
        {IDC_NAME_EDIT, Effect::kEditTakesText},
        {IDC_NAME_LABEL, Effect::kNone},
        {IDC_GENERATE_BUTTON, Effect::kButtonRuns},
        {IDC_T3AGENDABG_CHECK, Effect::kToggles},
        {IDC_PROGRESS, Effect::kNone},
        {IDC_ABOUT_BUTTON, Effect::kButtonRuns},
        {IDC_TARGET_LABEL, Effect::kNone},
        {IDC_TARGET_T3, Effect::kSelects},
        {IDC_TARGET_TE, Effect::kSelects},
        {IDC_TARGET_BOTH, Effect::kSelects},
        {IDC_GUIDES_CHECK, Effect::kToggles},
    };
    for (const auto& [id, effect] : rows)
      QTest::newRow(qPrintable(QString::number(id))) << id << effect;
  }

  void everyControlAnswersTheMouse() {
    QFETCH(int, id);
    QFETCH(Effect, effect);
    test::WindowFixture window;
    window.dialog.SetSettings(WindowSettings{TargetDisplay::kBoth, {}});
    window.Show();
    if (id == IDC_GENERATE_BUTTON) {
      // Generate answers once it has something to do.
      QVERIFY(window.Load(WriteBusyPicture(window.dir, "p.png", 64, 48)));
      window.Control<QLineEdit>(IDC_NAME_EDIT)->setText("Mouse");
    }
    QWidget* control = window.dialog.GetDlgItem(id);
    const QPoint centre = CentreOf(window.dialog, id);
    QCOMPARE(window.dialog.childAt(centre), control);

    QSignalSpy generation(&window.dialog, &CAgendaBgDlg::GenerationStarted);
    const qsizetype foldersAsked = window.platform.folders.size();
    QString aboutSeen;
    if (id == IDC_ABOUT_BUTTON) CloseModalWhenShown(aboutSeen);
    auto* slider = qobject_cast<QSlider*>(control);
    auto* button = qobject_cast<QAbstractButton*>(control);
    const bool wasChecked = button != nullptr && button->isChecked();
    // The thumb of a slider sits at its centre; a click on the groove to its right pages
    // it along.
    const QPoint at = slider ? GrooveSpot(*slider) : centre;
    QTest::mouseClick(window.dialog.windowHandle(), Qt::LeftButton, {}, at);

    switch (effect) {
      case Effect::kNone:
        break;
      case Effect::kButtonRuns:
        if (id == IDC_LOAD_BUTTON) QCOMPARE(window.platform.folders.size(), foldersAsked + 1);
        if (id == IDC_GENERATE_BUTTON) {
          QCOMPARE(generation.count(), 1);
          QVERIFY(window.WaitIdle());
        }
        if (id == IDC_ABOUT_BUTTON) QCOMPARE(aboutSeen, QStringLiteral("IDD_ABOUTBOX"));
        break;
      case Effect::kEditTakesText:
        QCOMPARE(QApplication::focusWidget(), control);
        TypeThroughWindow(window.dialog, "abc");
        QCOMPARE(window.Control<QLineEdit>(id)->text(), QStringLiteral("abc"));
        break;
      case Effect::kToggles:
        QCOMPARE(button->isChecked(), !wasChecked);
        break;
      case Effect::kSelects:
        QVERIFY(button->isChecked());
        QCOMPARE(NumberOf(window.dialog.Settings().targetDisplay), id - IDC_TARGET_T3);
        break;
      case Effect::kSliderMoves:
        QVERIFY(slider->value() > kSliderStart);
        QVERIFY(window.dialog.IsSliderPauseRunning());
        break;
    }
  }

  // The preview on screen is the prepared picture, pixel for pixel, at 15,22; guides are
  // drawn over it and nowhere else.
  void previewIsExactOnScreen_data() {
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("mask");
    QTest::addColumn<bool>("guides");
    QTest::newRow("t3") << 0 << false << false;
    QTest::newRow("te") << 1 << false << false;
    QTest::newRow("t3-mask") << 0 << true << false;
    QTest::newRow("te-mask-guides") << 1 << true << true;
    QTest::newRow("both-guides") << 2 << false << true;
  }

  void previewIsExactOnScreen() {
    QFETCH(int, target);
    QFETCH(bool, mask);
    QFETCH(bool, guides);
    test::WindowFixture window;
    window.dialog.SetSettings(WindowSettings{TargetDisplayFromNumber(target), {}});
    window.Show();
    if (mask) window.Control<QCheckBox>(IDC_MASK_CHECK)->click();
    if (guides) window.Control<QCheckBox>(IDC_GUIDES_CHECK)->click();
    QVERIFY(window.Load(WriteBusyPicture(window.dir, "p.png", 800, 600)));

    const QImage shot = window.dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const Image& prepared = window.dialog.PreparedImage();
    QCOMPARE(prepared.width(), kPreviewSize);
    QCOMPARE(prepared.height(), kPreviewSize);
    // Where guides are drawn: their frame lines (two pixels inside each rectangle) and
    // their labels.
    QRegion guideInk;
    if (guides) {
      const QFontMetrics metrics(QApplication::font());
      for (const GuideArea& a : GuideAreasFor(TargetDisplayFromNumber(target))) {
        const QRect r(kPreviewLeft + a.left, kPreviewTop + a.top, a.right - a.left,
                      a.bottom - a.top);
        guideInk += QRegion(r).subtracted(QRegion(r.adjusted(2, 2, -2, -2)));
        guideInk += QRect(r.left() + 5, r.top() + 5,
                          metrics.horizontalAdvance(QString::fromLatin1(a.label)) + 2,
                          metrics.height() + 2);
      }
    }
    int differing = 0;
    int inkPixels = 0;
    for (int y = 0; y < kPreviewSize; ++y) {
      for (int x = 0; x < kPreviewSize; ++x) {
        const Rgb want = prepared.GetPixelColour(x, kPreviewSize - 1 - y);
        const QRgb got = shot.pixel(kPreviewLeft + x, kPreviewTop + y);
        const bool same =
            qRed(got) == want.red && qGreen(got) == want.green && qBlue(got) == want.blue;
        if (guideInk.contains(QPoint(kPreviewLeft + x, kPreviewTop + y))) {
          inkPixels += same ? 0 : 1;
        } else if (!same && differing++ < 5) {
          qWarning("preview %d,%d shows %08x", x, y, got);
        }
      }
    }
    QCOMPARE(differing, 0);
    if (guides) QVERIFY(inkPixels > 1000);
    // The Preview group's frame passes outside the picture.
    const QRect group = window.dialog.GetDlgItem(IDC_PREVIEW_GROUP)->geometry();
    QVERIFY(group.top() + window.Control<QGroupBox>(IDC_PREVIEW_GROUP)->contentsRect().top() <=
            kPreviewTop);
  }

  // Labels fit their boxes and controls keep apart, whatever the font's width.
  void layoutFitsTheFont_data() {
    QTest::addColumn<int>("letterSpacing");  // percent
    QTest::newRow("default-font") << 100;
    QTest::newRow("wide-font") << 135;
  }

  void layoutFitsTheFont() {
    QFETCH(int, letterSpacing);
    const QFont saved = QApplication::font();
    QFont wide = saved;
    wide.setLetterSpacing(QFont::PercentageSpacing, letterSpacing);
    QApplication::setFont(wide);
    {
      test::WindowFixture window;
      window.Show();
      QList<QWidget*> controls;
      QList<QWidget*> groups;
      for (QWidget* w :
           window.dialog.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!w->objectName().startsWith("IDC_")) continue;
        (qobject_cast<QGroupBox*>(w) ? groups : controls) << w;
      }
      QVERIFY(controls.size() >= 22);
      for (QWidget* w : controls) {
        QVERIFY2(window.dialog.rect().contains(w->geometry()), qPrintable(w->objectName()));
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) {
          QVERIFY2(w->sizeHint().width() <= w->width(), qPrintable(w->objectName()));
        }
        for (QWidget* other : controls) {
          if (other == w) continue;
          QVERIFY2(!w->geometry().intersects(other->geometry()),
                   qPrintable(w->objectName() + " overlaps " + other->objectName()));
        }
        for (QWidget* group : groups) {
          // A group and what it contains, or nothing of each other.
          const bool inside = group->geometry().contains(w->geometry());
          QVERIFY2(inside || !group->geometry().intersects(w->geometry()),
                   qPrintable(w->objectName() + " crosses " + group->objectName()));
        }
      }
      // The preview keeps its pixels and its place (with room for its focus frame around
      // them), inside its group.
      QCOMPARE(window.dialog.findChild<QWidget*>("IDC_PREVIEW")->geometry(),
               QRect(kPreviewLeft - 2, kPreviewTop - 2, kPreviewSize + 4, kPreviewSize + 4));
      QVERIFY(window.dialog.GetDlgItem(IDC_PREVIEW_GROUP)
                  ->geometry()
                  .contains(window.dialog.findChild<QWidget*>("IDC_PREVIEW")->geometry()));
    }
    QApplication::setFont(saved);
  }

  // Enter presses the focused push button, Generate from the Name field, nothing elsewhere;
  // it never ends the window.
  void enterNeverEndsTheWindow() {
    test::WindowFixture window;
    window.Show();
    QVERIFY(window.Load(WriteBusyPicture(window.dir, "p.png", 64, 48)));
    QSignalSpy generation(&window.dialog, &CAgendaBgDlg::GenerationStarted);

    window.dialog.GetDlgItem(IDC_GAMMA_SLIDER)->setFocus();
    QTest::keyClick(window.dialog.windowHandle(), Qt::Key_Return);
    QVERIFY(window.dialog.isVisible());
    QCOMPARE(generation.count(), 0);

    QTest::mouseClick(window.dialog.windowHandle(), Qt::LeftButton, {},
                      CentreOf(window.dialog, IDC_NAME_EDIT));
    QTest::keyClick(window.dialog.windowHandle(), Qt::Key_Return);  // no name yet: nothing
    QCOMPARE(generation.count(), 0);
    TypeThroughWindow(window.dialog, "Enter");
    QTest::keyClick(window.dialog.windowHandle(), Qt::Key_Return);
    QCOMPARE(generation.count(), 1);
    QVERIFY(window.WaitIdle());
    QVERIFY(window.dialog.isVisible());
    QVERIFY(QFileInfo::exists(window.dir.filePath("F3T3AgendaEnter.pdb")));

    QString aboutSeen;
    CloseModalWhenShown(aboutSeen);
    window.dialog.GetDlgItem(IDC_ABOUT_BUTTON)->setFocus();
    QTest::keyClick(window.dialog.windowHandle(), Qt::Key_Return);
    QCOMPARE(aboutSeen, QStringLiteral("IDD_ABOUTBOX"));
    QVERIFY(window.dialog.isVisible());

    QTest::keyClick(window.dialog.windowHandle(), Qt::Key_Escape);
    QVERIFY(!window.dialog.isVisible());
  }

  // Generate pressed inside the slider pause writes what the sliders show.
  void generateInsideTheSliderPauseWritesWhatIsShown() {
    test::WindowFixture window;
    window.dialog.SetSettings(WindowSettings{TargetDisplay::kT3, {}});
    window.Record();
    window.Show();
    const QString picture = WriteBusyPicture(window.dir, "p.png", 640, 400);
    QVERIFY(window.Load(picture));
    window.Control<QLineEdit>(IDC_NAME_EDIT)->setText("Pause");
    auto* progress = window.Control<QProgressBar>(IDC_PROGRESS);
    QList<int> positions;
    connect(progress, &QProgressBar::valueChanged, this, [&](int v) { positions << v; });

    auto* gamma = window.Control<QSlider>(IDC_GAMMA_SLIDER);
    gamma->setFocus();
    for (int i = 0; i < 5; ++i) QTest::keyClick(window.dialog.windowHandle(), Qt::Key_Left);
    QVERIFY(window.dialog.IsSliderPauseRunning());
    QSignalSpy done(&window.dialog, &CAgendaBgDlg::GenerationDone);
    QTest::mouseClick(window.dialog.windowHandle(), Qt::LeftButton, {},
                      CentreOf(window.dialog, IDC_GENERATE_BUTTON));
    QVERIFY(test::Received(done));
    QVERIFY(window.platform.messages.isEmpty());
    QCOMPARE(window.recorder.Count(), size_t{2});  // the load's, then one with the new gamma
    QCOMPARE(window.recorder.Calls().back().gamma, GammaFromPosition(16));
    QCOMPARE(window.dialog.AppliedSettings().gamma, GammaFromPosition(16));
    QCOMPARE(positions, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0}));
    const QByteArray written = ReadAll(window.dir.filePath("F3T3AgendaPause.pdb"));
    QVERIFY(!written.isEmpty());
    QCOMPARE(written, CliDatabase(picture, "Pause", "t3",
                                  {"--gamma", QString::number(GammaFromPosition(16), 'g', 9)}));
    QVERIFY(window.WaitIdle());
  }

  // Whatever the order of choosing the target and loading, the window writes what the
  // command line writes for that target.
  void targetAndLoadInAnyOrder_data() {
    QTest::addColumn<int>("before");  // target selected before the load
    QTest::addColumn<int>("after");   // -1: none chosen after the load
    QTest::newRow("te") << 1 << -1;
    QTest::newRow("t3") << 0 << -1;
    QTest::newRow("both") << 2 << -1;
    QTest::newRow("te-then-both") << 1 << 2;
    QTest::newRow("te-then-t3") << 1 << 0;
    QTest::newRow("t3-then-te") << 0 << 1;
    QTest::newRow("both-then-te") << 2 << 1;
    QTest::newRow("t3-then-both") << 0 << 2;
  }

  void targetAndLoadInAnyOrder() {
    QFETCH(int, before);
    QFETCH(int, after);
    test::WindowFixture window;
    window.dialog.SetSettings(WindowSettings{TargetDisplayFromNumber(before), {}});
    window.Show();
    const QString picture = WriteBusyPicture(window.dir, "p.png", 1024, 700);
    QVERIFY(window.Load(picture));
    if (after >= 0) {
      QTest::mouseClick(window.dialog.windowHandle(), Qt::LeftButton, {},
                        CentreOf(window.dialog, IDC_TARGET_T3 + after));
      QVERIFY(window.WaitIdle());
    }
    const int target = after >= 0 ? after : before;
    QTest::mouseClick(window.dialog.windowHandle(), Qt::LeftButton, {},
                      CentreOf(window.dialog, IDC_NAME_EDIT));
    TypeThroughWindow(window.dialog, "Order");
    QSignalSpy done(&window.dialog, &CAgendaBgDlg::GenerationDone);
    QTest::mouseClick(window.dialog.windowHandle(), Qt::LeftButton, {},
                      CentreOf(window.dialog, IDC_GENERATE_BUTTON));
    QVERIFY(test::Received(done));
    const QByteArray written = ReadAll(window.dir.filePath("F3T3AgendaOrder.pdb"));
    QVERIFY(!written.isEmpty());
    const char* names[] = {"t3", "te", "both"};
    QCOMPARE(written, CliDatabase(picture, "Order", names[target]));
  }

  // Dragging the picture, or the arrow keys on the focused preview, choose the kept part
  // along the covering size: 0 at one end, the last valid offset at the other, clamped.
  void movingTheKeptPart_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QPoint>("drag");      // pixels the pointer moves
    QTest::addColumn<QPoint>("expected");  // offset in the covering size
    // 1000x500 covers 960x480 (offsets 0..480); 500x1000 covers 480x960.
    QTest::newRow("landscape-some") << 1000 << 500 << QPoint(-100, 0) << QPoint(100, 0);
    QTest::newRow("landscape-last") << 1000 << 500 << QPoint(-480, 37) << QPoint(480, 0);
    QTest::newRow("landscape-beyond") << 1000 << 500 << QPoint(-470, 0) << QPoint(470, 0);
    QTest::newRow("landscape-back-to-0") << 1000 << 500 << QPoint(300, 0) << QPoint(0, 0);
    QTest::newRow("portrait-some") << 500 << 1000 << QPoint(5, -200) << QPoint(0, 200);
  }

  void movingTheKeptPart() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QPoint, drag);
    QFETCH(QPoint, expected);
    test::WindowFixture window;
    window.dialog.SetSettings(WindowSettings{TargetDisplay::kT3, {}});
    window.Show();
    const QString picture = WriteBusyPicture(window.dir, "p.png", width, height);
    QVERIFY(window.Load(picture));
    QCOMPARE(window.dialog.Placement().x.offset, 0);  // nobody moved it: left and top

    const QPoint start(kPreviewLeft + 240, kPreviewTop + 240);
    QWindow* handle = window.dialog.windowHandle();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    QTest::mouseMove(handle, start + drag / 2);
    QTest::mouseMove(handle, start + drag);
    QSignalSpy ready(&window.dialog, &CAgendaBgDlg::PreviewReady);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + drag);
    if (expected != QPoint(0, 0)) QVERIFY(test::Received(ready));
    QVERIFY(window.WaitIdle());
    QCOMPARE(QPoint(window.dialog.Placement().x.offset, window.dialog.Placement().y.offset),
             expected);

    // The prepared picture is the core's fit with that offset.
    FitPlacement placement;
    placement.x.offset = expected.x();
    placement.y.offset = expected.y();
    Image fitted, prepared;
    const std::atomic<bool> cancel{false};
    QVERIFY(LoadFittedPicture(picture.toStdString(), TargetDisplay::kT3, placement, fitted, cancel)
                .ok());
    AdjustmentSettings settings;
    window.dialog.ReadAdjustments(settings);
    QVERIFY(PreparePicture(fitted, prepared, settings, cancel).ok());
    QVERIFY(prepared.Pixels().size() == window.dialog.PreparedImage().Pixels().size());
    QVERIFY(std::equal(prepared.Pixels().begin(), prepared.Pixels().end(),
                       window.dialog.PreparedImage().Pixels().begin()));

    // Arrow keys move it too, through the focused preview.
    QWidget* preview = window.dialog.findChild<QWidget*>("IDC_PREVIEW");
    preview->setFocus();
    const QPoint before(window.dialog.Placement().x.offset, window.dialog.Placement().y.offset);
    const bool landscape = width > height;
    QTest::keyClick(handle, landscape ? Qt::Key_Left : Qt::Key_Up);
    const int along =
        landscape ? window.dialog.Placement().x.offset : window.dialog.Placement().y.offset;
    QCOMPARE(along, std::min((landscape ? before.x() : before.y()) + 8, 480));
    QVERIFY(window.WaitIdle());
  }

  // The overview comes after the preview: a move before it arrives follows at once (with
  // nothing pulled in), and its refit runs once the overview is in and the job has ended.
  void moveBeforeTheOverview() {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    const auto release = [&] {
      {
        const std::lock_guard lock(mutex);
        released = true;
      }
      changed.notify_all();
    };
    test::WindowFixture window;
    // Declared after the window, so that a failing check never leaves its job held.
    const std::unique_ptr<void, std::function<void(void*)>> releaseAtEnd(
        &window, [&release](void*) { release(); });
    JobFunctions jobs;
    jobs.overview = [&, made = jobs.overview](const std::string& path, Image& overview) {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return released; });
      lock.unlock();
      return made(path, overview);
    };
    window.dialog.SetJobFunctions(jobs);
    window.Show();
    QSignalSpy ready(&window.dialog, &CAgendaBgDlg::PreviewReady);
    QSignalSpy overviewReady(&window.dialog, &CAgendaBgDlg::OverviewReady);
    QSignalSpy started(&window.dialog, &CAgendaBgDlg::PreparationStarted);
    const QString path = test::WriteBusyPicture(window.dir, "wide.png", 600, 300);
    window.platform.filesToOpen << path;
    window.Button(IDC_LOAD_BUTTON)->click();
    QVERIFY(test::Received(ready));
    QVERIFY(window.dialog.PreparedImage().IsValid());
    QCOMPARE(overviewReady.count(), 0);
    QVERIFY(!window.Button(IDC_LOAD_BUTTON)->isEnabled());  // the job is not over

    window.dialog.findChild<QWidget*>("IDC_PREVIEW")->setFocus();
    QTest::keyClick(window.dialog.windowHandle(), Qt::Key_Left);
    QCOMPARE(window.dialog.Placement().x.offset, 8);
    QTRY_VERIFY_WITH_TIMEOUT(!window.dialog.IsSliderPauseRunning(), 5000);
    QCOMPARE(started.count(), 1);  // the refit waits for the overview

    release();
    QVERIFY(test::Received(overviewReady));
    QVERIFY(window.WaitIdle());
    QCOMPARE(started.count(), 2);
    // What the refit made is the picture's fit at the part moved to.
    AdjustmentSettings settings;
    window.dialog.ReadAdjustments(settings);
    FitPlacement moved;
    moved.x = FitAxis{FitAnchor::kOffset, 8};
    Image fitted;
    const std::atomic<bool> cancel{false};
    QVERIFY(
        LoadFittedPicture(path.toStdString(), settings.targetDisplay, moved, fitted, cancel).ok());
    QVERIFY(std::equal(fitted.Pixels().begin(), fitted.Pixels().end(),
                       window.dialog.SourceImage().Pixels().begin(),
                       window.dialog.SourceImage().Pixels().end()));
  }
};

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  InputTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "input_test.moc"
