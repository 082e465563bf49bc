// The main window's controls and how its adjustments react: initial state, value labels,
// the slider pause, the mask and target rules, the message boxes.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/about_dlg.h"
#include "app_test_support.h"
#include "prc/help_text.h"

using namespace pictavo;
using namespace pictavo::app;

// Checks the main window's controls and how they react when adjusted. Nearly all tests build their
// own test::WindowFixture and drive the real widgets through it, so no window state passes from
// one test to the next. Tests that count preparations call Record before the load and attach their
// signal spies after it: the recorder therefore counts the load's own preparation and the spies do
// not. Modal boxes block the call that opens them, so the code that reads and closes a box is
// queued on a zero timer first and runs inside the box's own event loop.
class DialogTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test pairs a slot ending in _data with the slot of the same name and runs that one once for
  // each row added here.
  void controlsCarryTheirTexts_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    const std::pair<int, const char*> rows[] = {
        {IDC_PREVIEW_GROUP, "Preview"},    {IDC_ADJUST_GROUP, "Image Adjustments"},
        {IDC_GAMMA_LABEL, "Gamma"},        {IDC_BRIGHTNESS_LABEL, "Brightness"},
        {IDC_CONTRAST_LABEL, "Contrast"},  {IDC_MASK_CHECK, "Mask Invisible Areas"},
        {IDC_LOAD_BUTTON, "Load Image"},   {IDC_NAME_LABEL, "Name:"},
        {IDC_GENERATE_BUTTON, "Generate"}, {IDC_T3AGENDABG_CHECK, "T3AgendaBG"},
        {IDC_OUTPUT_GROUP, "Output"},      {IDC_ABOUT_BUTTON, "About"},
        {IDC_INPUT_GROUP, "Input"},        {IDC_TARGET_LABEL, "Target Display:"},
        {IDC_TARGET_T3, "T3 / 480x480"},   {IDC_TARGET_TE, "TE / 320x320"},
        {IDC_TARGET_BOTH, "Both"},         {IDC_GUIDES_CHECK, "Show Guides"},
    };
    // The expected text doubles as the row's name, so a failure report names the control by what
    // it should say.
    for (const auto& [id, text] : rows) {
      QTest::newRow(text) << id << QString::fromLatin1(text);
    }
  }

  void controlsCarryTheirTexts() {
    QFETCH(int, id);
    QFETCH(QString, text);
    test::WindowFixture window;
    window.Show();
    QWidget* w = window.dialog.GetDlgItem(id);
    QVERIFY(w != nullptr);
    // Checkboxes and radio buttons are QAbstractButtons too, so three casts cover the whole table.
    // A control of some other kind would leave this string empty and fail the comparison.
    QString shown;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) shown = b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) shown = l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) shown = g->title();
    QCOMPARE(shown, text);
  }

  void opensInItsStartState() {
    test::WindowFixture window;
    // The target is set before the window is shown, so the test fixes this part of the start state
    // itself.
    window.dialog.SetSettings(WindowSettings{TargetDisplay::kBoth, {}});
    window.Show();
    QCOMPARE(window.dialog.windowTitle(), QStringLiteral("Pictavo"));
    QCOMPARE(window.dialog.minimumSize(), window.dialog.maximumSize());  // fixed size
    for (int id : {IDC_GAMMA_SLIDER, IDC_BRIGHTNESS_SLIDER, IDC_CONTRAST_SLIDER}) {
      auto* slider = window.Control<QSlider>(id);
      QCOMPARE(slider->minimum(), 1);
      QCOMPARE(slider->maximum(), 41);
      // 21 is the middle of 1 to 41, with 20 steps on either side. It is the neutral position,
      // which the three labels below show as 1.00, 0 and 0.
      QCOMPARE(slider->value(), 21);
      QCOMPARE(slider->tickPosition(), QSlider::TicksAbove);
    }
    QCOMPARE(window.Control<QLabel>(IDC_GAMMA_VALUE)->text(), QStringLiteral("1.00"));
    QCOMPARE(window.Control<QLabel>(IDC_BRIGHTNESS_VALUE)->text(), QStringLiteral("0"));
    QCOMPARE(window.Control<QLabel>(IDC_CONTRAST_VALUE)->text(), QStringLiteral("0"));
    QVERIFY(!window.Control<QCheckBox>(IDC_MASK_CHECK)->isChecked());
    QVERIFY(!window.Control<QCheckBox>(IDC_GUIDES_CHECK)->isChecked());
    QVERIFY(window.Control<QCheckBox>(IDC_T3AGENDABG_CHECK)->isChecked());
    QVERIFY(window.Control<QLineEdit>(IDC_NAME_EDIT)->text().isEmpty());
    // The bar counts ten steps and rests at 0, disabled, while there is no work to show.
    auto* progress = window.Control<QProgressBar>(IDC_PROGRESS);
    QCOMPARE(progress->minimum(), 0);
    QCOMPARE(progress->maximum(), 10);
    QCOMPARE(progress->value(), 0);
    QVERIFY(!progress->isEnabled());
    // An enabled Load button also stands for "no job running": other tests here wait for it before
    // they look at results.
    QVERIFY(window.Button(IDC_LOAD_BUTTON)->isEnabled());
    // Nothing to generate from yet.
    QVERIFY(!window.Button(IDC_GENERATE_BUTTON)->isEnabled());
    // The first control with a tab stop has the focus.
    QTRY_COMPARE(QApplication::focusWidget(), window.dialog.GetDlgItem(IDC_GAMMA_SLIDER));
  }

  // Control geometries are in the dialog's pixels, the same system as the preview constants, so
  // the rectangles compare directly. QRect::contains accepts touching edges.
  void previewSitsInsideItsGroup() {
    test::WindowFixture window;
    window.Show();
    const QRect preview(kPreviewLeft, kPreviewTop, kPreviewSize, kPreviewSize);
    QVERIFY(window.dialog.GetDlgItem(IDC_PREVIEW_GROUP)->geometry().contains(preview));
    QVERIFY(window.dialog.rect().contains(window.dialog.GetDlgItem(IDC_ADJUST_GROUP)->geometry()));
  }

  // Each row gives one slider position and the text it must produce on all three labels. The steps
  // around the start need not mirror each other: contrast shows -4 at position 20 but 5 at
  // position 22.
  void valueLabelsFollowPositions_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("gamma");
    QTest::addColumn<QString>("brightness");
    QTest::addColumn<QString>("contrast");
    QTest::newRow("1") << 1 << "0.02"
                       << "-248"
                       << "-97";
    QTest::newRow("2") << 2 << "0.07"
                       << "-236"
                       << "-92";
    QTest::newRow("20-cut-not-rounded") << 20 << "0.95"
                                        << "-12"
                                        << "-4";
    QTest::newRow("21-start") << 21 << "1.00"
                              << "0"
                              << "0";
    QTest::newRow("22") << 22 << "1.05"
                        << "12"
                        << "5";
    QTest::newRow("40") << 40 << "1.93"
                        << "236"
                        << "93";
    QTest::newRow("41") << 41 << "1.98"
                        << "249"
                        << "98";
  }

  // A drag sets the thumb position; the label follows at once, before the pause ends.
  void valueLabelsFollowPositions() {
    QFETCH(int, position);
    QFETCH(QString, gamma);
    QFETCH(QString, brightness);
    QFETCH(QString, contrast);
    test::WindowFixture window;
    window.Show();
    // All three sliders go to the same position, so one row checks three conversions.
    for (int id : {IDC_GAMMA_SLIDER, IDC_BRIGHTNESS_SLIDER, IDC_CONTRAST_SLIDER}) {
      auto* slider = window.Control<QSlider>(id);
      // Setting a slider to the position it already has emits nothing. Without the detour the row
      // for 21, the start position, would move nothing and no pause would run; position 1 goes by
      // way of 2 for the same reason.
      slider->setSliderPosition(position == 1 ? 2 : 1);  // dragged away first, then back
      slider->setSliderPosition(position);
    }
    QCOMPARE(window.Control<QLabel>(IDC_GAMMA_VALUE)->text(), gamma);
    QCOMPARE(window.Control<QLabel>(IDC_BRIGHTNESS_VALUE)->text(), brightness);
    QCOMPARE(window.Control<QLabel>(IDC_CONTRAST_VALUE)->text(), contrast);
    // No event loop has run since the moves, so the labels above can only have been updated inside
    // the slider's signal.
    QVERIFY(window.dialog.IsSliderPauseRunning());
  }

  void keyboardMovesAreNotifications() {
    test::WindowFixture window;
    window.Show();
    auto* slider = window.Control<QSlider>(IDC_CONTRAST_SLIDER);
    // One key press is a single step, 21 to 22, so the label must show the 5 listed for position
    // 22 in the table above.
    QTest::keyClick(slider, Qt::Key_Right);
    QCOMPARE(window.Control<QLabel>(IDC_CONTRAST_VALUE)->text(), QStringLiteral("5"));
    QVERIFY(window.dialog.IsSliderPauseRunning());
  }

  // Resetting must leave no pause running, or a preparation would follow that nobody asked for,
  // yet the labels still have to return to their start texts.
  void resetSlidersSendsNoNotification() {
    test::WindowFixture window;
    window.Show();
    window.Control<QSlider>(IDC_GAMMA_SLIDER)->setValue(3);
    window.dialog.ResetSliders();
    QVERIFY(!window.dialog.IsSliderPauseRunning());
    QCOMPARE(window.Control<QLabel>(IDC_GAMMA_VALUE)->text(), QStringLiteral("1.00"));
  }

  // One preparation, 500 ms after the last of several moves, carrying the final position.
  void sliderPauseStartsOnePreparation() {
    test::WindowFixture window;
    window.Record();
    window.Show();
    QVERIFY(window.Load(window.Picture("p.png", 64, 48, Qt::red)));
    // The load prepares the picture once by itself, so the slider's preparation will be the
    // recorder's second call.
    QCOMPARE(window.recorder.Count(), size_t{1});

    QSignalSpy started(&window.dialog, &CAgendaBgDlg::PreparationStarted);
    auto* slider = window.Control<QSlider>(IDC_GAMMA_SLIDER);
    QElapsedTimer sinceLastMove;
    for (int i = 0; i < 3; ++i) {
      QTest::keyClick(slider, Qt::Key_Right);
      // Restarted on each press, so that after the loop it holds the time since the last one.
      sinceLastMove.start();
      QCOMPARE(window.Control<QLabel>(IDC_GAMMA_VALUE)->text(),
               QString::number(GammaFromPosition(22 + i), 'f', 6).left(4));
      // Well below the 500 ms pause, so each further press arrives while the pause is still
      // running.
      QTest::qWait(100);  // the pace of a user pressing the key
      QCOMPARE(started.count(), 0);
    }
    QVERIFY(test::Received(started, 5000));
    // This shows that each move restarts the pause. Were it to run from the first press, with
    // presses at 0, 100 and 200 ms, the preparation would start at 500 ms, only about 300 ms after
    // the last.
    QVERIFY(sinceLastMove.elapsed() >= kSliderPauseMs);
    // The started signal comes before the work is done; the recorder and the settings are checked
    // once the window is idle again.
    QTRY_VERIFY(window.Button(IDC_LOAD_BUTTON)->isEnabled());
    QVERIFY(!window.dialog.IsSliderPauseRunning());
    QCOMPARE(started.count(), 1);
    QCOMPARE(window.recorder.Count(), size_t{2});
    // Three steps up from 21 end at 24. A preparation made from an earlier press would carry the
    // gamma of 22 or 23.
    QCOMPARE(window.recorder.Calls().back().gamma, GammaFromPosition(24));
  }

  // The slider goes 21, 22, 21. The pause runs its course, but at its end the settings equal those
  // already applied, so there is nothing to prepare.
  void moveBackToAppliedSettingsStartsNone() {
    test::WindowFixture window;
    window.Record();
    window.Show();
    QVERIFY(window.Load(window.Picture("p.bmp", 32, 32, Qt::blue)));
    QSignalSpy started(&window.dialog, &CAgendaBgDlg::PreparationStarted);
    auto* slider = window.Control<QSlider>(IDC_BRIGHTNESS_SLIDER);
    QTest::keyClick(slider, Qt::Key_Right);
    QTest::keyClick(slider, Qt::Key_Left);
    // Moving back does not cancel the pause; the comparison with the applied settings comes only
    // when it ends.
    QVERIFY(window.dialog.IsSliderPauseRunning());
    QTRY_VERIFY_WITH_TIMEOUT(!window.dialog.IsSliderPauseRunning(), 5000);
    QCOMPARE(started.count(), 0);
    QCOMPARE(window.recorder.Count(), size_t{1});
  }

  // Targets are numbered 0 for T3, 1 for TE and 2 for Both, and each row starts from Both. An
  // expectTarget of -1 goes with rows where nothing starts and is never compared.
  void maskAndTargetRules_data() {
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("maskApplied");
    QTest::addColumn<int>("clickTarget");  // 0: click the mask box instead
    QTest::addColumn<bool>("expectStart");
    QTest::addColumn<int>("expectTarget");  // applied target when a preparation started

    QTest::newRow("mask-without-picture") << false << false << 0 << false << -1;
    QTest::newRow("mask-click-prepares-at-once") << true << false << 0 << true << 2;
    // A change of fit size fits the picture again at once; T3 and Both share one.
    QTest::newRow("target-te-refits") << true << false << IDC_TARGET_TE << true << 1;
    QTest::newRow("target-t3-without-mask-waits") << true << false << IDC_TARGET_T3 << false << -1;
    QTest::newRow("target-with-mask-prepares") << true << true << IDC_TARGET_TE << true << 1;
    // The same click as in target-t3-without-mask-waits, where the fit size stays the same and
    // nothing starts. With the mask applied, the change of target alone is enough.
    QTest::newRow("target-t3-with-mask") << true << true << IDC_TARGET_T3 << true << 0;
    QTest::newRow("target-without-picture") << false << true << IDC_TARGET_TE << false << -1;
  }

  void maskAndTargetRules() {
    QFETCH(bool, loaded);
    QFETCH(bool, maskApplied);
    QFETCH(int, clickTarget);
    QFETCH(bool, expectStart);
    QFETCH(int, expectTarget);
    test::WindowFixture window;
    window.dialog.SetSettings(WindowSettings{TargetDisplay::kBoth, {}});
    window.Record();
    window.Show();
    auto* mask = window.Control<QCheckBox>(IDC_MASK_CHECK);
    // Clicked before the load, so the load's own preparation applies the mask and the spy created
    // later does not count it.
    if (maskApplied) mask->click();
    if (loaded) {
      QVERIFY(window.Load(window.Picture("p.png", 40, 30, Qt::green)));
    }
    // Applied settings are those of a preparation, not of the controls: a ticked box without a
    // picture still reads as false here.
    QCOMPARE(window.dialog.AppliedSettings().mask, maskApplied && loaded);

    QSignalSpy started(&window.dialog, &CAgendaBgDlg::PreparationStarted);
    if (clickTarget == 0) {
      mask->click();
    } else {
      window.Control<QRadioButton>(clickTarget)->click();
      // The setting follows the click even when no preparation starts. The subtraction needs the
      // three radio button ids to be consecutive and in the order of the target numbers.
      QCOMPARE(NumberOf(window.dialog.Settings().targetDisplay), clickTarget - IDC_TARGET_T3);
    }
    // Both start at once, inside the click, or never.
    QCOMPARE(started.count(), expectStart ? 1 : 0);
    if (expectStart)
      QCOMPARE(NumberOf(window.dialog.AppliedSettings().targetDisplay), expectTarget);
    // Lets a preparation that was started finish before the fixture goes out of scope; where none
    // started, this passes at once.
    QTRY_VERIFY(window.Button(IDC_LOAD_BUTTON)->isEnabled());
  }

  // The real message box: warning icon, OK only, the application's display name as caption,
  // the detail under the text.
  void messageBoxLooksAsItShould() {
    QString caption, text, detail;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    // Queued before the box opens, since MessageBox returns only once the box is closed. The
    // captured locals outlive the call, so taking them by reference works.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // Without a box the variables keep their initial values, and the comparisons below report
      // the failure.
      if (box == nullptr) return;
      caption = box->windowTitle();
      text = box->text();
      detail = box->informativeText();
      icon = box->icon();
      buttons = box->standardButtons();
      box->accept();
    });
    // A fallback that closes whatever modal widget is still up after five seconds, so a failure
    // does not hang the run. It captures nothing because it may fire after this method has
    // returned.
    QTimer::singleShot(5000, [] {
      if (QWidget* w = QApplication::activeModalWidget()) w->close();
    });
    DefaultPlatform().MessageBox(nullptr, QString::fromLatin1(kLoadFailedText),
                                 QStringLiteral("p.png: not a picture"));
    QCOMPARE(caption, QStringLiteral("Pictavo"));
    QCOMPARE(detail, QStringLiteral("p.png: not a picture"));
    QCOMPARE(text, QStringLiteral("Failed to load image!"));
    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  }

  void aboutFromButtonAndContextMenu() {
    test::WindowFixture window;
    window.Show();
    QAction* entry = nullptr;
    for (QAction* a : window.dialog.actions()) {
      if (a->text() == QLatin1String(kAboutMenuText)) entry = a;
    }
    QVERIFY(entry != nullptr);
    // With this policy Qt builds the context menu from the widget's own actions, so triggering the
    // action does what choosing the entry does, without a popup to steer.
    QCOMPARE(window.dialog.contextMenuPolicy(), Qt::ActionsContextMenu);

    // Round 0 uses the button, round 1 the menu entry. The strings are declared inside the loop,
    // so the second round cannot pass on what the first one read.
    for (int way = 0; way < 2; ++way) {
      QString title, text;
      QTimer::singleShot(0, [&] {
        auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
        if (about == nullptr) return;
        title = about->windowTitle();
        for (QLabel* l : about->findChildren<QLabel*>()) {
          // Labels without text, such as one holding only an icon, are passed over.
          if (!l->text().isEmpty()) text = l->text();
        }
        about->findChild<QPushButton*>("IDOK")->click();
      });
      if (way == 0) {
        window.Button(IDC_ABOUT_BUTTON)->click();
      } else {
        entry->trigger();
      }
      QCOMPARE(title, QStringLiteral("About Pictavo"));
      QCOMPARE(text, QStringLiteral("Pictavo\nVersion 1.1\nMIT licence"));
    }
  }

  // F1, from wherever the focus is, and the menu entry show the help the page shows too.
  void helpFromF1AndContextMenu() {
    test::WindowFixture window;
    window.Show();
    QAction* entry = nullptr;
    for (QAction* a : window.dialog.actions()) {
      if (a->objectName() == QLatin1String("IDM_HELP")) entry = a;
    }
    QVERIFY(entry != nullptr);
    for (int way = 0; way < 2; ++way) {
      QString name, text;
      QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        name = box->objectName();
        text = box->text();
        box->accept();
      });
      if (way == 0) {
        // A text field has the focus, so the key must get past a control that handles keys itself.
        // It is sent to the window, which passes it to the focused widget as a real key press
        // would be.
        window.Control<QLineEdit>(IDC_NAME_EDIT)->setFocus();
        QTest::keyClick(window.dialog.windowHandle(), Qt::Key_F1);
      } else {
        entry->trigger();
      }
      QCOMPARE(name, QStringLiteral("IDD_HELP"));
      // Compared with the shared help text rather than a copy, so rewording the help does not
      // break this test.
      QCOMPARE(text, QString::fromStdString(HelpText()));
    }
  }

  // The About box's Licences button shows the project's licence and every library's notice,
  // the sentence libjpeg-turbo's users must show among them.
  void licencesShowEveryNotice() {
    // The About box is never shown: click() works on a hidden button as long as it is enabled, so
    // only the licence box runs modally.
    CAboutDlg about;
    QString shown;
    QTimer::singleShot(0, [&] {
      auto* notices = qobject_cast<CLicenceDlg*>(QApplication::activeModalWidget());
      if (notices == nullptr) return;
      if (auto* t = notices->findChild<QPlainTextEdit*>("IDC_LICENCE_TEXT")) {
        shown = t->toPlainText();
      }
      notices->reject();
    });
    about.findChild<QPushButton*>("IDC_LICENCES_BUTTON")->click();
    // Missing phrases are collected rather than checked one by one, so a failure lists them all.
    // If the licence box never opened, all seven are listed.
    QStringList missing;
    for (const char* needle :
         {"MIT License", "based in part on the work of the Independent JPEG Group",
          "D. R. Commander", "PNG Reference Library License version 2",
          "Jean-loup Gailly and Mark Adler", "Eric S. Raymond", "LGPL-3.0"}) {
      if (!shown.contains(QLatin1String(needle))) missing << QLatin1String(needle);
    }
    QCOMPARE(missing, QStringList());
  }
};

// The application object must exist before any widget is created. qExec returns the number of
// failed tests, so the process exits with 0 only when none failed.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  DialogTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "dialog_test.moc"
