// What a user sees and chooses stays what is written: transparent pictures previewed as
// the database holds them, the kept part across targets and with the TE, a failed load
// that changes nothing, the focus and the tab order, and the question before a database is
// replaced. Every step goes through the window with real input.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cmath>
#include <functional>
#include <vector>

#include "app_test_support.h"
#include "imaging/decode/image_load.h"
#include "prc/palm_render.h"

using namespace pictavo;
using namespace pictavo::app;

namespace {

QPoint CentreOf(const CAgendaBgDlg& dialog, int id) {
  return dialog.GetDlgItem(id)->geometry().center();
}

void Click(CAgendaBgDlg& dialog, int id) {
  QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {}, CentreOf(dialog, id));
}

void TypeName(CAgendaBgDlg& dialog, const QString& text) {
  Click(dialog, IDC_NAME_EDIT);
  QTest::keyClick(dialog.windowHandle(), Qt::Key_End);
  for (QChar c : text) QTest::keyClick(dialog.windowHandle(), c.toLatin1());
}

// Presses Generate with the mouse and waits until the job has reported back.
bool GenerateByClick(CAgendaBgDlg& dialog) {
  QSignalSpy done(&dialog, &CAgendaBgDlg::GenerationDone);
  Click(dialog, IDC_GENERATE_BUTTON);
  return test::Received(done);
}

// The preview's 480x480 pixels in a grab of the whole window.
QImage PreviewPixels(CAgendaBgDlg& dialog) {
  return dialog.grab()
      .toImage()
      .convertToFormat(QImage::Format_RGB32)
      .copy(kPreviewLeft, kPreviewTop, kPreviewSize, kPreviewSize);
}

// How many of the preview's pixels differ from the database as the handheld shows it.
int DifferencesFromDatabase(const QImage& preview, const QString& database) {
  QFile file(database);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray bytes = file.readAll();
  Image shown;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
  if (!RenderPalmFile({data, static_cast<size_t>(bytes.size())}, database.toStdString(), shown)
           .ok()) {
    return -1;
  }
  int differing = 0;
  for (int y = 0; y < kPreviewSize; ++y) {
    for (int x = 0; x < kPreviewSize; ++x) {
      const Rgb want = shown.GetPixelColour(x, kPreviewSize - 1 - y);
      const QRgb got = preview.pixel(x, y);
      if (qRed(got) != want.red || qGreen(got) != want.green || qBlue(got) != want.blue) {
        if (differing++ < 3) qWarning("%d,%d shows %08x", x, y, got);
      }
    }
  }
  return differing;
}

// A GIF with a 64-colour table, one entry transparent, its pixels from `index`. The codes
// are written uncompressed: a clear code before the table would need wider codes.
QByteArray TransparentGif(int width, int height, int transparent,
                          const std::function<int(int, int)>& index) {
  QByteArray gif("GIF89a");
  auto put16 = [&gif](int v) {
    gif.append(static_cast<char>(v & 0xFF));
    gif.append(static_cast<char>((v >> 8) & 0xFF));
  };
  put16(width);
  put16(height);
  gif.append(static_cast<char>(0xF5));  // a global table of 64 entries
  gif.append('\0');
  gif.append('\0');
  for (int i = 0; i < 64; ++i) {
    gif.append(static_cast<char>((i * 4) & 0xFF));
    gif.append(static_cast<char>((255 - i * 4) & 0xFF));
    gif.append(static_cast<char>((i * 37) & 0xFF));
  }
  gif.append("\x21\xF9\x04\x01\x00\x00", 6);  // graphic control: transparency on
  gif.append(static_cast<char>(transparent));
  gif.append('\0');
  gif.append('\x2C');
  put16(0);
  put16(0);
  put16(width);
  put16(height);
  gif.append('\0');
  gif.append('\x06');  // minimum code size: 64 colours
  QByteArray codes;
  uint32_t bits = 0;
  int count = 0;
  auto putCode = [&](int code) {
    bits |= static_cast<uint32_t>(code) << count;
    count += 7;
    while (count >= 8) {
      codes.append(static_cast<char>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  };
  int sinceClear = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (sinceClear == 0) putCode(64);
      putCode(index(x, y));
      sinceClear = (sinceClear + 1) % 50;
    }
  }
  putCode(65);
  if (count > 0) codes.append(static_cast<char>(bits & 0xFF));
  for (qsizetype at = 0; at < codes.size(); at += 255) {
    const QByteArray block = codes.mid(at, 255);
    gif.append(static_cast<char>(block.size()));
    gif.append(block);
  }
  gif.append('\0');
  gif.append('\x3B');
  return gif;
}

// The four kinds of transparent pictures users meet.
QString WriteTransparentPicture(const QTemporaryDir& dir, const QString& kind) {
  const QString path = dir.filePath(kind + (kind == "gif" ? ".gif" : ".png"));
  if (kind == "gif") {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(TransparentGif(130, 200, 0, [](int x, int y) {
      return ((x / 10 + y / 10) % 3 == 0) ? 0 : 1 + (x * 63 / 130 + y) % 63;
    }));
    return path;
  }
  QImage image;
  if (kind == "palette1-one-value") {
    // Dark teal writing on a transparent white.
    image = QImage(269, 46, QImage::Format_Mono);
    image.setColorTable({qRgba(255, 255, 255, 0), qRgba(0, 96, 96, 255)});
    for (int y = 0; y < 46; ++y) {
      for (int x = 0; x < 269; ++x) image.setPixel(x, y, static_cast<uint>((x / 7 + y / 5) % 2));
    }
  } else if (kind == "palette8-several-values") {
    // A white spiral on black, the black fully and the greys partly transparent.
    image = QImage(256, 256, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i) table << qRgba(i, i, i, i == 0 ? 0 : (i < 128 ? 64 : 255));
    image.setColorTable(table);
    for (int y = 0; y < 256; ++y) {
      for (int x = 0; x < 256; ++x) {
        const double dx = x - 128, dy = y - 128;
        const double turn = std::atan2(dy, dx) * 20 + std::hypot(dx, dy);
        image.setPixel(x, y,
                       static_cast<uint>(std::fmod(turn + 1000, 40) < 12 ? 255 : (x + y) % 100));
      }
    }
  } else {  // "palette8-entry0-half"
    image = QImage(640, 480, QImage::Format_Indexed8);
    QList<QRgb> table;
    for (int i = 0; i < 256; ++i) table << qRgba(i, 255 - i, (i * 7) % 256, i == 0 ? 128 : 255);
    image.setColorTable(table);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        image.setPixel(x, y, static_cast<uint>((x / 40 + y / 40) % 2 ? 0 : (x + y) % 256));
      }
    }
  }
  return image.save(path) ? path : QString();
}

void Drop(CAgendaBgDlg& dialog, const QString& path) {
  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(path)});
  QDragEnterEvent enter(QPoint(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&dialog, &enter);
  QDropEvent drop(QPointF(200, 200), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&dialog, &drop);
}

// Drags the preview by `by` pixels (at most 460 each way) with the left button, in two
// moves, starting near the edge it moves away from.
void DragPreview(CAgendaBgDlg& dialog, QPoint by) {
  const QPoint start(kPreviewLeft + (by.x() < 0 ? 470 : 10), kPreviewTop + (by.y() < 0 ? 470 : 10));
  QWindow* handle = dialog.windowHandle();
  QTest::mousePress(handle, Qt::LeftButton, {}, start);
  QTest::mouseMove(handle, start + by / 2);
  QTest::mouseMove(handle, start + by);
  QTest::mouseRelease(handle, Qt::LeftButton, {}, start + by);
}

QPoint Offsets(const CAgendaBgDlg& dialog) {
  return QPoint(dialog.Placement().x.offset, dialog.Placement().y.offset);
}

// The database the command line writes for the picture and options, dates zeroed.
QByteArray CliDatabase(const QString& picture, const QString& name, const QStringList& options) {
  QTemporaryDir out;
  QProcess cli;
  cli.start(QStringLiteral(PICTAVO_CLI),
            QStringList{"generate", picture, "--name", name, "--output-dir", out.path()} + options);
  if (!cli.waitForFinished(60000) || cli.exitCode() != 0) return {};
  QFile file(out.filePath("F3T3Agenda" + name + ".pdb"));
  QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  if (bytes.size() >= 48) bytes.replace(36, 12, QByteArray(12, '\0'));
  return bytes;
}

QByteArray WrittenDatabase(const QString& path) {
  QFile file(path);
  QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  if (bytes.size() >= 48) bytes.replace(36, 12, QByteArray(12, '\0'));
  return bytes;
}

}  // namespace

class ChoicesTest : public QObject {
  Q_OBJECT

 private slots:
  // Transparent pixels are previewed over white, which is what the database holds: the
  // grab of the preview equals the written database as shown.
  void transparentPicturesPreviewAsWritten_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("target");
    QTest::newRow("png-1bit-one-value") << "palette1-one-value" << 2;
    QTest::newRow("png-8bit-several-values") << "palette8-several-values" << 0;
    QTest::newRow("png-8bit-entry0-half") << "palette8-entry0-half" << 2;
    QTest::newRow("gif-transparent") << "gif" << 1;
  }

  void transparentPicturesPreviewAsWritten() {
    QFETCH(QString, kind);
    QFETCH(int, target);
    test::WindowFixture window;
    window.dialog.SetSettings(WindowSettings{TargetDisplayFromNumber(target), {}});
    window.Show();
    const QString picture = WriteTransparentPicture(window.dir, kind);
    QVERIFY(!picture.isEmpty());
    {  // Loaded, it is on white already: nothing transparent is left.
      Image loaded;
      QVERIFY(ImageLoad(loaded, picture.toStdString()).ok());
      QVERIFY(loaded.transparentIndex < 0 && !loaded.paletteOpacity);
    }
    QVERIFY(window.Load(picture));
    TypeName(window.dialog, "Clear");
    QVERIFY(GenerateByClick(window.dialog));
    QVERIFY(window.platform.messages.isEmpty());
    QCOMPARE(DifferencesFromDatabase(PreviewPixels(window.dialog),
                                     window.dir.filePath("F3T3AgendaClear.pdb")),
             0);
  }

  // The kept part chosen under one target comes back after any round of target changes;
  // in between each target shows the same part of the picture, and every database is the
  // one the command line writes with that offset.
  void keptPartSurvivesTargetChanges_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("round");  // targets clicked in turn, back to `start`
    QTest::newRow("both-te-both") << 2 << QList<int>{1, 2};
    QTest::newRow("t3-te-both-t3") << 0 << QList<int>{1, 2, 0};
    QTest::newRow("t3-both-te-t3") << 0 << QList<int>{2, 1, 0};
    QTest::newRow("te-t3-both-te") << 1 << QList<int>{0, 2, 1};
  }

  void keptPartSurvivesTargetChanges() {
    QFETCH(int, start);
    QFETCH(QList<int>, round);
    test::WindowFixture window;
    window.dialog.SetSettings(WindowSettings{TargetDisplayFromNumber(start), {}});
    window.Show();
    // 16:9: covering sizes 853x480 (offsets 0..373) and 568x320 (0..248).
    const QString picture = test::WriteBusyPicture(window.dir, "wide.png", 1920, 1080);
    QVERIFY(window.Load(picture));
    DragPreview(window.dialog, QPoint(-400, 0));  // to the right end
    DragPreview(window.dialog, QPoint(-400, 0));
    QVERIFY(window.WaitIdle());
    const QPoint chosen = Offsets(window.dialog);
    QCOMPARE(chosen, start == 1 ? QPoint(248, 0) : QPoint(373, 0));
    // The status line tells the offset while the picture moves.
    QVERIFY2(window.Control<QLabel>(IDC_STATUS_TEXT)
                 ->text()
                 .contains(QStringLiteral("%1,0").arg(chosen.x())),
             qPrintable(window.Control<QLabel>(IDC_STATUS_TEXT)->text()));
    const char* names[] = {"t3", "te", "both"};
    for (int target : round) {
      Click(window.dialog, IDC_TARGET_T3 + target);
      QVERIFY(window.WaitIdle());
      // The same share of the picture: the TE's end is a little short of the T3's.
      const QPoint expected = target == 1 ? QPoint(248, 0) : QPoint(start == 1 ? 372 : 373, 0);
      QCOMPARE(Offsets(window.dialog), expected);
      QVERIFY(window.Control<QLabel>(IDC_STATUS_TEXT)
                  ->text()
                  .contains(QStringLiteral("%1,0").arg(expected.x())));
    }
    TypeName(window.dialog, "Kept");
    for (int target : round) {
      Click(window.dialog, IDC_TARGET_T3 + target);
      QVERIFY(window.WaitIdle());
      const QPoint expected = target == 1 ? QPoint(248, 0) : QPoint(start == 1 ? 372 : 373, 0);
      QVERIFY(GenerateByClick(window.dialog));
      QCOMPARE(WrittenDatabase(window.dir.filePath("F3T3AgendaKept.pdb")),
               CliDatabase(picture, "Kept",
                           {"--target", names[target], "--offset",
                            QStringLiteral("%1,0").arg(expected.x())}));
    }
    QCOMPARE(Offsets(window.dialog), chosen);
  }

  // With the TE, a 3:2 picture fills a 480x320 band: dragging and the arrow keys choose
  // which 320 columns the TE shows, and the database is the command line's with that
  // offset. Unmoved, it is the command line's default.
  void teChoosesItsSquare() {
    test::WindowFixture window;
    window.dialog.SetSettings(WindowSettings{TargetDisplay::kTE, {}});
    window.Show();
    const QString picture = test::WriteBusyPicture(window.dir, "photo.png", 600, 400);
    QVERIFY(window.Load(picture));
    TypeName(window.dialog, "Te");
    QVERIFY(GenerateByClick(window.dialog));
    const QString written = window.dir.filePath("F3T3AgendaTe.pdb");
    QCOMPARE(WrittenDatabase(written), CliDatabase(picture, "Te", {"--target", "te"}));

    DragPreview(window.dialog, QPoint(-100, 30));
    QVERIFY(window.WaitIdle());
    QCOMPARE(Offsets(window.dialog), QPoint(100, 0));
    QWidget* preview = window.dialog.findChild<QWidget*>("IDC_PREVIEW");
    QCOMPARE(QApplication::focusWidget(), preview);  // the click gave it the focus
    QTest::keyClick(window.dialog.windowHandle(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(window.dialog.windowHandle(), Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(Offsets(window.dialog), QPoint(160, 0));  // 196 clamped to the band's end
    QVERIFY(window.WaitIdle());
    // The TE's square (the top-left 320x320 of the preview, where its guide is) shows the
    // band's last 320 columns; beyond them, white.
    const QImage shown = PreviewPixels(window.dialog);
    QVERIFY(qRed(shown.pixel(319, 100)) > 200);  // the picture's right edge is red
    QCOMPARE(QColor(shown.pixel(400, 100)), QColor(Qt::white));
    window.platform.answers << true;
    QVERIFY(GenerateByClick(window.dialog));
    QCOMPARE(WrittenDatabase(written),
             CliDatabase(picture, "Te", {"--target", "te", "--offset", "160,0"}));
  }

  // While the picture is dragged, the part pulled in shows at once (from a reduced copy);
  // on release the exact fit of the new part replaces it.
  void dragShowsWhatIsPulledIn() {
    test::WindowFixture window;
    window.dialog.SetSettings(WindowSettings{TargetDisplay::kT3, {}});
    window.Show();
    // Covering size 960x480; the left half dark, the right half green.
    QImage halves(1000, 500, QImage::Format_RGB888);
    halves.fill(QColor(20, 20, 20));
    for (int y = 0; y < 500; ++y) {
      for (int x = 500; x < 1000; ++x) halves.setPixelColor(x, y, QColor(40, 200, 40));
    }
    const QString path = window.dir.filePath("halves.png");
    QVERIFY(halves.save(path));
    QVERIFY(window.Load(path));
    const QPoint start(kPreviewLeft + 470, kPreviewTop + 200);
    QWindow* handle = window.dialog.windowHandle();
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    QTest::mouseMove(handle, start - QPoint(150, 0));
    QTest::mouseMove(handle, start - QPoint(300, 0));
    // Offset 300: preview columns 0..179 dark, 180..479 green; before the release only
    // columns 0..179 came from the exact picture.
    const QImage moving = PreviewPixels(window.dialog);
    for (int x : {20, 170})
      QVERIFY2(qGray(moving.pixel(x, 240)) < 60, qPrintable(QString::number(x)));
    for (int x : {200, 300, 470}) {
      const QRgb c = moving.pixel(x, 240);
      QVERIFY2(qGreen(c) > 150 && qRed(c) < 100, qPrintable(QString::number(x)));
    }
    QSignalSpy ready(&window.dialog, &CAgendaBgDlg::PreviewReady);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start - QPoint(300, 0));
    QVERIFY(test::Received(ready));
    QVERIFY(window.WaitIdle());
    QCOMPARE(Offsets(window.dialog), QPoint(300, 0));
    const Image& prepared = window.dialog.PreparedImage();
    const QImage exact = PreviewPixels(window.dialog);
    for (int x = 0; x < kPreviewSize; x += 7) {
      const Rgb want = prepared.GetPixelColour(x, kPreviewSize - 1 - 240);
      QCOMPARE(QColor(exact.pixel(x, 240)), QColor(want.red, want.green, want.blue));
    }
  }

  // A failed load, through the dialog or a drop, changes nothing that was loaded; the box
  // says what failed, naming the file once.
  void failedLoadChangesNothing_data() {
    QTest::addColumn<bool>("byDrop");
    QTest::addColumn<QByteArray>("content");  // null: no file at all
    QTest::newRow("dialog-not-a-picture") << false << QByteArray("hello, this is text");
    QTest::newRow("dialog-missing") << false << QByteArray();
    QTest::newRow("drop-empty-file") << true << QByteArray("");
    QTest::newRow("drop-not-a-picture") << true << QByteArray("GIF87a?");
  }

  void failedLoadChangesNothing() {
    QFETCH(bool, byDrop);
    QFETCH(QByteArray, content);
    test::WindowFixture window;
    window.Show();
    const QString good = test::WriteBusyPicture(window.dir, "good.png", 900, 500);
    QVERIFY(window.Load(good));
    DragPreview(window.dialog, QPoint(-60, 0));
    QVERIFY(window.WaitIdle());
    TypeName(window.dialog, "Keep");
    auto* gamma = window.Control<QSlider>(IDC_GAMMA_SLIDER);
    gamma->setFocus();
    QTest::keyClick(window.dialog.windowHandle(), Qt::Key_Right);
    QVERIFY(window.WaitIdle());
    const QImage before = PreviewPixels(window.dialog);
    const QString title = window.dialog.windowTitle();
    const QPoint offsets = Offsets(window.dialog);

    const QString bad = window.dir.filePath("bad.png");
    if (!content.isNull()) {
      QFile file(bad);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(content);
    }
    QSignalSpy ready(&window.dialog, &CAgendaBgDlg::PreviewReady);
    if (byDrop) {
      Drop(window.dialog, bad);
    } else {
      window.platform.filesToOpen << bad;
      Click(window.dialog, IDC_LOAD_BUTTON);
    }
    QVERIFY(test::Received(ready));
    QVERIFY(window.WaitIdle());
    QCOMPARE(window.platform.messages, QStringList{QString::fromLatin1(kLoadFailedText)});
    const QString detail = window.platform.details.front();
    QVERIFY2(detail.startsWith(bad + ": ") && detail.count(QStringLiteral("bad.png")) == 1,
             qPrintable(detail));
    QCOMPARE(window.dialog.PicturePath(), good);
    QCOMPARE(window.dialog.windowTitle(), title);
    QCOMPARE(gamma->value(), 22);
    QCOMPARE(Offsets(window.dialog), offsets);
    QCOMPARE(PreviewPixels(window.dialog), before);
    QVERIFY(window.Button(IDC_GENERATE_BUTTON)->isEnabled());
    QVERIFY(GenerateByClick(window.dialog));
    QCOMPARE(window.platform.messages.size(), 1);
    QCOMPARE(WrittenDatabase(window.dir.filePath("F3T3AgendaKeep.pdb")),
             CliDatabase(good, "Keep",
                         {"--target", "both", "--offset", "60,0", "--gamma",
                          QString::number(GammaFromPosition(22), 'g', 9)}));
  }

  // Space on Generate generates, and the focus stays there, so Space again generates
  // again (and never touches T3AgendaBG).
  void spaceTwiceOnGenerate() {
    test::WindowFixture window;
    window.Show();
    QVERIFY(window.Load(window.Picture("p.png", 300, 300, Qt::darkGreen)));
    TypeName(window.dialog, "Twice");
    QWidget* generate = window.Button(IDC_GENERATE_BUTTON);
    QTest::keyClick(window.dialog.windowHandle(), Qt::Key_Tab);  // Name -> T3AgendaBG
    QTest::keyClick(window.dialog.windowHandle(), Qt::Key_Tab);  // -> Generate
    QCOMPARE(QApplication::focusWidget(), generate);
    for (int i = 0; i < 2; ++i) {
      window.platform.answers << true;
      QSignalSpy done(&window.dialog, &CAgendaBgDlg::GenerationDone);
      QTest::keyClick(window.dialog.windowHandle(), Qt::Key_Space);
      QVERIFY(test::Received(done));
      QVERIFY(window.WaitIdle());
      QCOMPARE(QApplication::focusWidget(), generate);
    }
    // The second replaced the first without a question: the window's own, untouched.
    QVERIFY(window.platform.questions.isEmpty());
    QVERIFY(window.Control<QCheckBox>(IDC_T3AGENDABG_CHECK)->isChecked());
    QVERIFY(window.platform.messages.isEmpty());
  }

  // Tab visits the controls as they are laid out: the preview, the adjustments top to
  // bottom and left to right, then the right column's groups.
  void tabFollowsTheLayout() {
    test::WindowFixture window;
    window.Show();
    QCOMPARE(QApplication::focusWidget(), window.dialog.GetDlgItem(IDC_GAMMA_SLIDER));
    QVERIFY(window.Load(window.Picture("p.png", 300, 300, Qt::darkGreen)));
    TypeName(window.dialog, "Tab");  // Generate takes the focus only when it can be pressed
    window.dialog.findChild<QWidget*>("IDC_PREVIEW")->setFocus();
    const QStringList order = {
        "IDC_PREVIEW",          "IDC_GAMMA_SLIDER",      "IDC_MASK_CHECK",
        "IDC_GUIDES_CHECK",     "IDC_BRIGHTNESS_SLIDER", "IDC_CONTRAST_SLIDER",
        "IDC_TARGET_T3",        "IDC_LOAD_BUTTON",       "IDC_NAME_EDIT",
        "IDC_T3AGENDABG_CHECK", "IDC_GENERATE_BUTTON",   "IDC_ABOUT_BUTTON",
        "IDC_PREVIEW"};
    QStringList seen;
    for (qsizetype i = 0; i < order.size(); ++i) {
      seen << QApplication::focusWidget()->objectName();
      QTest::keyClick(window.dialog.windowHandle(), Qt::Key_Tab);
    }
    QCOMPARE(seen, order);
    // Within each group the tops never go up.
    for (const QStringList& group :
         {QStringList{"IDC_GAMMA_SLIDER", "IDC_MASK_CHECK", "IDC_GUIDES_CHECK",
                      "IDC_BRIGHTNESS_SLIDER", "IDC_CONTRAST_SLIDER"},
          QStringList{"IDC_NAME_EDIT", "IDC_T3AGENDABG_CHECK", "IDC_GENERATE_BUTTON"}}) {
      for (qsizetype i = 1; i < group.size(); ++i) {
        QVERIFY(window.dialog.findChild<QWidget*>(group[i - 1])->y() <=
                window.dialog.findChild<QWidget*>(group[i])->y());
      }
    }
  }

  // The target group is one tab stop, its checked button; the arrow keys move between T3,
  // TE and Both and choose the one they reach, which then holds the tab stop.
  void keyboardChoosesTheTarget() {
    test::WindowFixture window;
    window.dialog.SetSettings(WindowSettings{TargetDisplay::kBoth, {}});
    window.Show();
    QVERIFY(window.Load(window.Picture("p.png", 300, 200, Qt::darkGreen)));
    QWindow* handle = window.dialog.windowHandle();
    window.Control<QSlider>(IDC_CONTRAST_SLIDER)->setFocus();
    QTest::keyClick(handle, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window.dialog.GetDlgItem(IDC_TARGET_BOTH));
    const struct {
      Qt::Key key;
      int checked;
      TargetDisplay target;
    } steps[] = {{Qt::Key_Up, IDC_TARGET_TE, TargetDisplay::kTE},
                 {Qt::Key_Up, IDC_TARGET_T3, TargetDisplay::kT3},
                 {Qt::Key_Down, IDC_TARGET_TE, TargetDisplay::kTE}};
    for (const auto& step : steps) {
      QTest::keyClick(handle, step.key);
      QCOMPARE(QApplication::focusWidget(), window.dialog.GetDlgItem(step.checked));
      QVERIFY(window.Control<QRadioButton>(step.checked)->isChecked());
      QVERIFY(window.WaitIdle());
      QCOMPARE(window.dialog.AppliedSettings().targetDisplay, step.target);
    }
    QCOMPARE(window.dialog.Settings().targetDisplay, TargetDisplay::kTE);
    // Out of the group and back: the tab stop is the button now checked.
    QTest::keyClick(handle, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), window.dialog.GetDlgItem(IDC_LOAD_BUTTON));
    QTest::keyClick(handle, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), window.dialog.GetDlgItem(IDC_TARGET_TE));
    QTest::keyClick(handle, Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), window.dialog.GetDlgItem(IDC_CONTRAST_SLIDER));
  }

  // The preview with the focus has a frame around it, outside its 480x480 pixels.
  void focusFrameOutsideThePicture() {
    test::WindowFixture window;
    window.dialog.SetSettings(WindowSettings{TargetDisplay::kBoth, {}});
    window.Show();
    QVERIFY(window.Load(window.Picture("p.png", 480, 480, QColor(0, 0, 255))));
    window.Control<QSlider>(IDC_CONTRAST_SLIDER)->setFocus();
    const QImage without = window.dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QWidget* preview = window.dialog.findChild<QWidget*>("IDC_PREVIEW");
    QTest::mouseClick(window.dialog.windowHandle(), Qt::LeftButton, {},
                      QPoint(kPreviewLeft + 100, kPreviewTop + 100));
    QCOMPARE(QApplication::focusWidget(), preview);
    const QImage with = window.dialog.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect picture(kPreviewLeft, kPreviewTop, kPreviewSize, kPreviewSize);
    QCOMPARE(with.copy(picture), without.copy(picture));
    const QColor highlight = window.dialog.palette().color(QPalette::Active, QPalette::Highlight);
    for (QPoint p : {QPoint(kPreviewLeft - 1, 200), QPoint(kPreviewLeft + kPreviewSize, 200),
                     QPoint(200, kPreviewTop - 1), QPoint(200, kPreviewTop + kPreviewSize),
                     QPoint(kPreviewLeft - 2, kPreviewTop - 2)}) {
      QVERIFY2(QColor(with.pixel(p)) == highlight && with.pixel(p) != without.pixel(p),
               qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    }
  }

  // An existing database (other than the one the window just wrote) is replaced only after
  // the user says so; Cancel writes nothing.
  void replacingAsksFirst() {
    test::WindowFixture window;
    window.Show();
    QVERIFY(window.Load(window.Picture("p.png", 300, 300, Qt::darkGreen)));
    TypeName(window.dialog, "Again");
    QVERIFY(GenerateByClick(window.dialog));
    QVERIFY(window.platform.questions.isEmpty());  // nothing there yet
    const QString path = window.dir.filePath("F3T3AgendaAgain.pdb");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("the user's own file");
    file.close();

    QSignalSpy started(&window.dialog, &CAgendaBgDlg::GenerationStarted);
    Click(window.dialog, IDC_GENERATE_BUTTON);  // no answer queued: Cancel
    QCOMPARE(window.platform.questions.size(), 1);
    QVERIFY(window.platform.questions.front().contains("F3T3AgendaAgain.pdb"));
    QCOMPARE(started.count(), 0);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("the user's own file"));
    file.close();

    window.platform.answers << true;
    QVERIFY(GenerateByClick(window.dialog));
    QCOMPARE(window.platform.questions.size(), 2);
    QVERIFY(WrittenDatabase(path).startsWith("F3T3AgendaAgain"));
  }

  // A picture the loader could read only in part (a JPEG cut short) still loads, and the
  // status line says so; a sound one says nothing of the kind.
  void damagedPictureIsFlagged_data() {
    QTest::addColumn<double>("keep");  // the share of the file kept
    QTest::newRow("jpeg-cut-short") << 0.6;
    QTest::newRow("sound-jpeg") << 1.0;
  }

  void damagedPictureIsFlagged() {
    QFETCH(double, keep);
    test::WindowFixture window;
    window.Show();
    const QString path = test::WriteBusyPicture(window.dir, "photo.jpg", 800, 600);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.resize(static_cast<qint64>(static_cast<double>(file.size()) * keep)));
    file.close();
    QVERIFY(window.Load(path));
    QVERIFY(window.platform.messages.isEmpty());
    QVERIFY(window.dialog.PreparedImage().IsValid());
    const auto* statusLine = window.Control<QLabel>(IDC_STATUS_TEXT);
    const QString status = statusLine->text();
    QCOMPARE(status.contains(QStringLiteral("only partly readable")), keep < 1.0);
    QCOMPARE(statusLine->toolTip().contains(QStringLiteral("photo.jpg: only partly readable (")),
             keep < 1.0);
    if (keep < 1.0) QVERIFY2(!status.contains(QChar(0x2026)), qPrintable(status));  // not cut
    // A new fit of the same picture (another target) keeps the word.
    Click(window.dialog, IDC_TARGET_TE);
    QVERIFY(window.WaitIdle());
    QCOMPARE(window.Control<QLabel>(IDC_STATUS_TEXT)->text(), status);
    TypeName(window.dialog, "Cut");
    QVERIFY(window.Button(IDC_GENERATE_BUTTON)->isEnabled());
  }

  // With T3AgendaBG the Name stops at what the database name holds, and the tooltip says
  // why; without it there is no such limit; ticking it with a longer Name keeps Generate
  // from writing.
  void longNameStopsAtTheLimit() {
    test::WindowFixture window;
    window.Show();
    QVERIFY(window.Load(window.Picture("p.png", 300, 300, Qt::darkGreen)));
    auto* name = window.Control<QLineEdit>(IDC_NAME_EDIT);
    TypeName(window.dialog, "AVeryLongBackgroundNameIndeed");  // 29 characters
    QCOMPARE(name->text(), QStringLiteral("AVeryLongBackgroundNa"));
    QVERIFY(name->toolTip().contains(QStringLiteral("At most 21 characters")));
    QVERIFY(window.Button(IDC_GENERATE_BUTTON)->isEnabled());
    Click(window.dialog, IDC_T3AGENDABG_CHECK);  // the Datebook's name holds no Name
    TypeName(window.dialog, "Indeed");
    QCOMPARE(name->text(), QStringLiteral("AVeryLongBackgroundNaIndeed"));
    QVERIFY(!name->toolTip().contains(QStringLiteral("At most")));
    Click(window.dialog, IDC_T3AGENDABG_CHECK);
    QVERIFY(!window.Button(IDC_GENERATE_BUTTON)->isEnabled());
    QVERIFY(name->toolTip().contains(QStringLiteral("At most 21 characters")));
  }

  // Generate pressed (a click at the button's place, or Enter in the Name field) while the
  // refit after a drag runs waits for it, says so, and then writes the database of what
  // was shown at the press, even when a slider moved while it waited.
  void generateDuringARefitWaits_data() {
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("click") << false;
    QTest::newRow("enter-in-name") << true;
  }

  void generateDuringARefitWaits() {
    QFETCH(bool, byEnter);
    test::WindowFixture window;
    window.Record();
    window.dialog.SetSettings(WindowSettings{TargetDisplay::kT3, {}});
    window.Show();
    const QString picture = test::WriteBusyPicture(window.dir, "wide.png", 1920, 1080);
    QVERIFY(window.Load(picture));
    TypeName(window.dialog, "Drag");
    window.recorder.Hold();  // the refit waits until the test lets it go
    DragPreview(window.dialog, QPoint(-200, 0));
    QVERIFY(window.dialog.IsJobRunning());
    const QPoint kept = Offsets(window.dialog);
    QVERIFY(kept.x() > 0);

    QSignalSpy waiting(&window.dialog, &CAgendaBgDlg::GenerationWaiting);
    QSignalSpy started(&window.dialog, &CAgendaBgDlg::GenerationStarted);
    QSignalSpy done(&window.dialog, &CAgendaBgDlg::GenerationDone);
    if (byEnter) {
      Click(window.dialog, IDC_NAME_EDIT);
      QTest::keyClick(window.dialog.windowHandle(), Qt::Key_Return);
    } else {
      Click(window.dialog, IDC_GENERATE_BUTTON);
    }
    QCOMPARE(waiting.count(), 1);
    QCOMPARE(started.count(), 0);
    QCOMPARE(window.Button(IDC_GENERATE_BUTTON)->text(), QStringLiteral("Waiting..."));
    QVERIFY(!window.Button(IDC_GENERATE_BUTTON)->isEnabled());
    QVERIFY2(window.Control<QLabel>(IDC_STATUS_TEXT)->text().contains(QStringLiteral("waits")),
             qPrintable(window.Control<QLabel>(IDC_STATUS_TEXT)->text()));
    // A change after the press is not what the press asked for.
    window.Control<QSlider>(IDC_GAMMA_SLIDER)->setValue(kSliderStart + 5);

    window.recorder.Release();
    QVERIFY(test::Received(done));
    QCOMPARE(started.count(), 1);
    QVERIFY(window.platform.messages.isEmpty());
    QCOMPARE(window.Button(IDC_GENERATE_BUTTON)->text(), QStringLiteral("Generate"));
    QCOMPARE(WrittenDatabase(window.dir.filePath("F3T3AgendaDrag.pdb")),
             CliDatabase(picture, "Drag",
                         {"--target", "t3", "--offset", QStringLiteral("%1,0").arg(kept.x())}));
    // Then the slider's change is prepared.
    QVERIFY(window.WaitIdle());
    QCOMPARE(window.dialog.AppliedSettings().gamma, GammaFromPosition(kSliderStart + 5));
  }

  // A Name the core refuses keeps Generate off and the status line says why; the Datebook
  // scheme takes any character a file name holds.
  void refusedNameSaysWhy_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("t3AgendaBg");
    QTest::addColumn<QString>("reason");  // empty: accepted
    const QString japanese = QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\xAE\xE5\xA4\x8F");
    QTest::newRow("cjk") << japanese << true
                         << QString::fromUtf8("\"\xE6\x97\xA5\", which the handheld cannot show");
    QTest::newRow("cjk-datebook") << japanese << false << QString();
    QTest::newRow("emoji") << QString::fromUtf8("Sun\xF0\x9F\x8C\x9E") << true << "cannot show";
    QTest::newRow("line-break") << "two\nlines" << false
                                << "The Name must not hold control characters";
    QTest::newRow("spaces") << "   " << true << "The Name must not be only spaces";
    QTest::newRow("dots") << ".." << false << "The Name must not be";
    QTest::newRow("latin") << QString::fromUtf8("Caf\xC3\xA9 \xE2\x82\xAC") << true << QString();
  }

  void refusedNameSaysWhy() {
    QFETCH(QString, name);
    QFETCH(bool, t3AgendaBg);
    QFETCH(QString, reason);
    test::WindowFixture window;
    window.Show();
    QVERIFY(window.Load(window.Picture("p.png", 300, 300, Qt::darkGreen)));
    if (!t3AgendaBg) Click(window.dialog, IDC_T3AGENDABG_CHECK);
    auto* edit = window.Control<QLineEdit>(IDC_NAME_EDIT);
    edit->setText(name);
    auto* status = window.Control<QLabel>(IDC_STATUS_TEXT);
    if (reason.isEmpty()) {
      QVERIFY(window.Button(IDC_GENERATE_BUTTON)->isEnabled());
      return;
    }
    QVERIFY(!window.Button(IDC_GENERATE_BUTTON)->isEnabled());
    QVERIFY2(status->text().contains(reason) || status->toolTip().contains(reason),
             qPrintable(status->text()));
    // A Name that is fine again clears the reason.
    edit->setText("Beach");
    QVERIFY(window.Button(IDC_GENERATE_BUTTON)->isEnabled());
    QVERIFY(!status->text().contains(reason));
  }

  // "Copy as command line" in the preview's menu gives the command that writes the very
  // database Generate writes: exact gamma, the kept part's offset, the Name and scheme.
  void copiedCommandLineRepeatsTheDatabase() {
    test::WindowFixture window;
    window.Show();
    const QString picture = test::WriteBusyPicture(window.dir, "my photo's.png", 1920, 1080);
    QVERIFY(window.Load(picture));
    DragPreview(window.dialog, QPoint(-137, 0));
    QVERIFY(window.WaitIdle());
    window.Control<QSlider>(IDC_GAMMA_SLIDER)->setFocus();
    for (int i = 0; i < 7; ++i) QTest::keyClick(window.dialog.windowHandle(), Qt::Key_Right);
    window.Control<QSlider>(IDC_CONTRAST_SLIDER)->setFocus();
    QTest::keyClick(window.dialog.windowHandle(), Qt::Key_Left);
    QVERIFY(window.WaitIdle());
    TypeName(window.dialog, "Again");

    QAction* copy = nullptr;
    QTimer::singleShot(300, [&copy] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (menu == nullptr) return;
      for (QAction* a : menu->actions()) {
        if (a->objectName() == "IDM_COPY_COMMAND_LINE") copy = a;
      }
      if (copy != nullptr) {
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(copy).center());
      } else {
        menu->close();
      }
    });
    QTest::mouseClick(window.dialog.windowHandle(), Qt::RightButton, {},
                      QPoint(kPreviewLeft + 200, kPreviewTop + 200));
    QTRY_VERIFY(copy != nullptr);
    const QString command = QApplication::clipboard()->text();
    QVERIFY2(command.startsWith("pictavo-cli generate ") && command.contains("--offset 137,0"),
             qPrintable(command));

    QVERIFY(GenerateByClick(window.dialog));
    const QString written = window.dir.filePath("F3T3AgendaAgain.pdb");
    const QByteArray fromWindow = WrittenDatabase(written);
    QVERIFY(!fromWindow.isEmpty());
    QVERIFY(QFile::remove(written));
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", QFileInfo(QStringLiteral(PICTAVO_CLI)).absolutePath() + ":" +
                                   environment.value("PATH"));
    shell.setProcessEnvironment(environment);
    shell.start("/bin/sh", {"-c", command});
    QVERIFY(shell.waitForFinished(60000));
    QVERIFY2(shell.exitCode() == 0, shell.readAllStandardError().constData());
    QCOMPARE(WrittenDatabase(written), fromWindow);
  }
};

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  ChoicesTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "choices_test.moc"
