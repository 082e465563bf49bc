// Start-up and the one persisted setting: read once before the window opens, written once
// after it closed, however it closed, values out of range kept as they are.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "app/agenda_bg_app.h"
#include "app_test_support.h"

using namespace pictavo::app;
using test::CloseBy;

namespace {

QSettings Store() { return QSettings(kSettingsOrganisation, ApplicationName()); }
const QString kEntry = QStringLiteral("Settings/TargetDisplay");

enum class Pick { kNothing, kTE, kT3 };

}  // namespace

Q_DECLARE_METATYPE(Pick)

class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    auto store = Store();
    store.clear();
  }

  void restoresAndSavesTargetDisplay_data() {
    QTest::addColumn<QVariant>("stored");  // invalid: nothing stored
    QTest::addColumn<int>("checkedId");    // 0: no radio button checked
    QTest::addColumn<Pick>("pick");
    QTest::addColumn<CloseBy>("closeBy");
    QTest::addColumn<int>("written");

    QTest::newRow("first-run") << QVariant() << IDC_TARGET_BOTH << Pick::kNothing
                               << CloseBy::kCloseBox << 2;
    QTest::newRow("stored-t3") << QVariant(0) << IDC_TARGET_T3 << Pick::kNothing
                               << CloseBy::kCloseBox << 0;
    QTest::newRow("stored-te") << QVariant(1) << IDC_TARGET_TE << Pick::kNothing << CloseBy::kEscape
                               << 1;
    QTest::newRow("stored-7-kept") << QVariant(7) << 0 << Pick::kNothing << CloseBy::kCloseBox << 7;
    QTest::newRow("stored-negative-kept")
        << QVariant(-3) << 0 << Pick::kNothing << CloseBy::kEscape << -3;
    QTest::newRow("unreadable-is-default") << QVariant(QStringLiteral("wide")) << IDC_TARGET_BOTH
                                           << Pick::kNothing << CloseBy::kCloseBox << 2;
    QTest::newRow("pick-te-close-box")
        << QVariant(2) << IDC_TARGET_BOTH << Pick::kTE << CloseBy::kCloseBox << 1;
    QTest::newRow("pick-te-escape") << QVariant(7) << 0 << Pick::kTE << CloseBy::kEscape << 1;
    QTest::newRow("pick-t3-enter")
        << QVariant() << IDC_TARGET_BOTH << Pick::kT3 << CloseBy::kEnterInName << 0;
  }

  void restoresAndSavesTargetDisplay() {
    QFETCH(QVariant, stored);
    QFETCH(int, checkedId);
    QFETCH(Pick, pick);
    QFETCH(CloseBy, closeBy);
    QFETCH(int, written);
    if (stored.isValid()) {
      auto store = Store();
      store.setValue(kEntry, stored);
    }

    QList<int> checked;
    test::FakePlatform platform;
    QVERIFY(!test::RunApp(platform, [&](CAgendaBgDlg& dialog) {
      for (int id : {IDC_TARGET_T3, IDC_TARGET_TE, IDC_TARGET_BOTH}) {
        if (test::Control<QRadioButton>(dialog, id)->isChecked()) checked << id;
      }
      if (pick == Pick::kTE) test::Control<QRadioButton>(dialog, IDC_TARGET_TE)->click();
      if (pick == Pick::kT3) test::Control<QRadioButton>(dialog, IDC_TARGET_T3)->click();
      QVERIFY(test::CloseAs(dialog, closeBy));
    }));

    QCOMPARE(checked, checkedId == 0 ? QList<int>() : QList<int>{checkedId});
    auto store = Store();
    QCOMPARE(store.value(kEntry).toInt(), written);
  }

  // The folder of the last picture loaded is kept under its own key, and the next file
  // dialog opens there; the target display's entry is untouched by it.
  void remembersThePictureFolder() {
    QTemporaryDir dir;
    const QString picture = test::WritePicture(dir, "p.png", 20, 10, Qt::blue);
    test::FakePlatform platform;
    QVERIFY(!test::RunApp(platform, [&](CAgendaBgDlg& dialog) {
      QVERIFY(test::LoadAndWait(dialog, platform, picture));
      dialog.close();
    }));
    QCOMPARE(Store().value("Settings/PictureFolder").toString(), QFileInfo(picture).absolutePath());
    QCOMPARE(Store().value(kEntry).toInt(), 2);
    test::FakePlatform again;
    QVERIFY(!test::RunApp(again, [&](CAgendaBgDlg& dialog) {
      QTest::keyClick(dialog.windowHandle(), Qt::Key_O, Qt::ControlModifier);
      dialog.close();
    }));
    QCOMPARE(again.folders, QStringList{QFileInfo(picture).absolutePath()});
  }

  // A picture named on the command line is loaded once the window is up, as Load Image
  // loads a chosen file (a relative name counts from the working folder); one that cannot
  // be read shows the usual message and, as any failed load, changes nothing: the window
  // stays empty.
  void opensThePictureNamedOnTheCommandLine_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("relative");
    QTest::addColumn<bool>("loads");
    QTest::newRow("absolute") << "photo.png" << false << true;
    QTest::newRow("relative") << "photo.png" << true << true;
    QTest::newRow("not-a-picture") << "notes.png" << false << false;
    QTest::newRow("missing") << "gone.jpg" << false << false;
  }

  void opensThePictureNamedOnTheCommandLine() {
    QFETCH(QString, name);
    QFETCH(bool, relative);
    QFETCH(bool, loads);
    QTemporaryDir dir;
    test::WritePicture(dir, "photo.png", 40, 30, Qt::blue);
    {
      QFile notes(dir.filePath("notes.png"));
      QVERIFY(notes.open(QIODevice::WriteOnly));
      notes.write("not a picture at all");
    }
    const QString absolute = dir.filePath(name);
    const QString previous = QDir::currentPath();
    if (relative) QVERIFY(QDir::setCurrent(dir.path()));
    test::FakePlatform platform;
    QString loadedPath;
    bool prepared = false;
    QString title;
    QVERIFY(!test::RunApp(
        platform,
        [&](CAgendaBgDlg& dialog) {
          QVERIFY(QTest::qWaitFor(
              [&] { return dialog.PreparedImage().IsValid() || !platform.messages.isEmpty(); },
              20000));
          QVERIFY(test::WaitIdle(dialog));
          loadedPath = dialog.PicturePath();
          prepared = dialog.PreparedImage().IsValid();
          title = dialog.windowTitle();
          dialog.close();
        },
        relative ? name : absolute));
    QDir::setCurrent(previous);
    QCOMPARE(loadedPath, loads ? absolute : QString());
    QCOMPARE(prepared, loads);
    if (loads) {
      QVERIFY(platform.messages.isEmpty());
      QVERIFY2(title.contains(name), qPrintable(title));
      QCOMPARE(Store().value("Settings/PictureFolder").toString(), QDir(dir.path()).absolutePath());
    } else {
      QCOMPARE(platform.messages, QStringList{kLoadFailedText});
      QVERIFY2(platform.details.value(0).contains(name), qPrintable(platform.details.value(0)));
    }
  }

  // Nothing touches the store while the window is open: a value written meanwhile by
  // someone else is overwritten by the window's own at the end.
  void readOnceWrittenOnce() {
    {
      auto store = Store();
      store.setValue(kEntry, 1);
    }
    test::FakePlatform platform;
    int seenInside = -1;
    QVERIFY(!test::RunApp(platform, [&](CAgendaBgDlg& dialog) {
      seenInside = NumberOf(dialog.Settings().targetDisplay);
      {
        auto store = Store();
        store.setValue(kEntry, 0);
      }
      dialog.close();
    }));
    QCOMPARE(seenInside, 1);
    auto store = Store();
    QCOMPARE(store.value(kEntry).toInt(), 1);
  }
};

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  SettingsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "settings_test.moc"
