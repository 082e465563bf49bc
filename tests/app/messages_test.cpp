// What the window says when it cannot do what it was asked, word for word: the real
// message box after real input (a click on Load Image or Generate, the Name typed), for
// each way a picture or the database can fail. The reason names the file it is about once;
// the window adds only its own line above it.
#include <unistd.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdint>
#include <vector>

#include "app_test_support.h"
#include "base/file_util.h"

using namespace pictavo;
using namespace pictavo::app;

namespace {

// The open-file dialog answers with a chosen path; message boxes are the real ones.
class RealBoxes final : public PlatformServices {
 public:
  QString GetOpenFileName(QWidget*, const QString&, const QString&) override { return file; }
  void MessageBox(QWidget* owner, const QString& text, const QString& detail) override {
    DefaultPlatform().MessageBox(owner, text, detail);
  }
  bool Ask(QWidget*, const QString&, const QString&, const QString&) override { return false; }
  QString file;
};

// Reads every message box that opens, as a user sees it (its text, then its detail on
// the next line), and closes it with Enter.
class BoxReader {
 public:
  BoxReader() {
    poll_.setInterval(10);
    QObject::connect(&poll_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      QString seen = box->text();
      if (!box->informativeText().isEmpty()) seen += '\n' + box->informativeText();
      boxes << seen;
      QTest::keyClick(box, Qt::Key_Return);
    });
    poll_.start();
  }
  QStringList boxes;

 private:
  QTimer poll_;
};

void Click(CAgendaBgDlg& dialog, int id) {
  QTest::mouseClick(dialog.windowHandle(), Qt::LeftButton, {},
                    dialog.GetDlgItem(id)->geometry().center());
}

void TypeName(CAgendaBgDlg& dialog, const QString& text) {
  Click(dialog, IDC_NAME_EDIT);
  for (QChar c : text) QTest::keyClick(dialog.windowHandle(), c.toLatin1());
}

bool WriteBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray PngChunk(const char* type, const QByteArray& data, bool goodCrc = true) {
  QByteArray chunk;
  const auto size = static_cast<uint32_t>(data.size());
  for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((size >> shift) & 0xff);
  const QByteArray body = QByteArray(type) + data;
  chunk += body;
  // CRC-32 of type and data, as PNG has it.
  uint32_t crc = 0xffffffffu;
  for (char c : body) {
    crc ^= static_cast<uint8_t>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  crc = ~crc ^ (goodCrc ? 0u : 1u);
  for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((crc >> shift) & 0xff);
  return chunk;
}

// A PNG header for a width x height RGB picture, its checksum spoilt when `damaged`.
QByteArray PngHeader(uint32_t width, uint32_t height, bool damaged) {
  QByteArray ihdr;
  for (uint32_t v : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) ihdr += static_cast<char>((v >> shift) & 0xff);
  }
  ihdr += QByteArray("\x08\x02\x00\x00\x00", 5);
  // Some compressed rows: a decoder that reads on finds data, not the end.
  const QByteArray rows = qCompress(QByteArray(64, '\0')).mid(4);
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", ihdr, !damaged) +
         PngChunk("IDAT", rows) + PngChunk("IEND", {});
}

enum class Fault {
  kMissing,
  kUnreadable,  // no read permission (not for root, who reads it all the same)
  kFolder,      // a folder where the picture should be
  kNotAPicture,
  kDamaged,
  kTooLarge,
  kOutputReadOnly,  // the picture's folder cannot be written (not for root)
  kOutputGone,      // the picture's folder went away after loading
  kBadName,
  kDiskFull,
};

}  // namespace

Q_DECLARE_METATYPE(Fault)

class MessagesTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { SimulateFullDiskForTesting({}); }

  // %1 stands for the picture's path, %2 for its folder.
  void boxSaysWhatFailedOnce_data() {
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QString>("box");  // empty: no box at all
    const QString load = QStringLiteral("Failed to load image!\n");
    const QString generate = QStringLiteral("Failed to generate the database!\n");
    QTest::newRow("missing") << Fault::kMissing
                             << load + "%1: cannot open: No such file or directory";
    QTest::newRow("unreadable") << Fault::kUnreadable
                                << load + "%1: cannot open: Permission denied";
    QTest::newRow("folder") << Fault::kFolder << load + "%1: cannot read: Is a directory";
    QTest::newRow("not-a-picture")
        << Fault::kNotAPicture
        << load + "%1: not a picture in a supported format (BMP, JPEG, GIF, PNG)";
    QTest::newRow("damaged") << Fault::kDamaged << load + "%1: bad PNG: IHDR: CRC error";
    QTest::newRow("too-large") << Fault::kTooLarge << load + "%1: picture too large";
    QTest::newRow("output-read-only")
        << Fault::kOutputReadOnly
        << generate + "%2/F3T3AgendaX.pdb: cannot write: Permission denied";
    QTest::newRow("output-gone") << Fault::kOutputGone
                                 << generate +
                                        "%2/F3T3AgendaX.pdb: cannot write: No such file "
                                        "or directory";
    QTest::newRow("bad-name") << Fault::kBadName << QString();
    QTest::newRow("disk-full") << Fault::kDiskFull
                               << generate +
                                      "%2/F3T3AgendaX.pdb: cannot write: No space left on device";
  }

  void boxSaysWhatFailedOnce() {
    QFETCH(Fault, fault);
    QFETCH(QString, box);
    const bool root = ::geteuid() == 0;
    if (root && (fault == Fault::kUnreadable || fault == Fault::kOutputReadOnly)) {
      QSKIP("permissions do not stop root");
    }
    QTemporaryDir dir;
    const QString folder = dir.filePath("pictures");
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + "/p.png";
    switch (fault) {
      case Fault::kMissing:
        break;
      case Fault::kUnreadable:
        QVERIFY(WriteBytes(path, PngHeader(8, 8, false)));
        QVERIFY(QFile::setPermissions(path, {}));
        break;
      case Fault::kFolder:
        QVERIFY(QDir().mkpath(path));
        break;
      case Fault::kNotAPicture:
        QVERIFY(WriteBytes(path, "a few words, not a picture\n"));
        break;
      case Fault::kDamaged:
        QVERIFY(WriteBytes(path, PngHeader(8, 8, true)));
        break;
      case Fault::kTooLarge:
        QVERIFY(WriteBytes(path, PngHeader(100000, 100000, false)));
        break;
      default:
        QVERIFY(QImage(600, 400, QImage::Format_RGB888).save(path));
        break;
    }

    RealBoxes platform;
    CAgendaBgDlg dialog(&platform);
    test::ShowAndWait(dialog);
    BoxReader reader;
    platform.file = path;
    QSignalSpy ready(&dialog, &CAgendaBgDlg::PreviewReady);
    Click(dialog, IDC_LOAD_BUTTON);
    QVERIFY(test::Received(ready));
    QVERIFY(test::WaitIdle(dialog));

    const bool generates = fault == Fault::kOutputReadOnly || fault == Fault::kOutputGone ||
                           fault == Fault::kBadName || fault == Fault::kDiskFull;
    if (generates) {
      QVERIFY(reader.boxes.isEmpty());
      TypeName(dialog, fault == Fault::kBadName ? QStringLiteral("a/b") : QStringLiteral("X"));
      if (fault == Fault::kOutputReadOnly) {
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
      }
      if (fault == Fault::kOutputGone) QVERIFY(QDir(folder).removeRecursively());
      if (fault == Fault::kDiskFull) SimulateFullDiskForTesting(folder.toStdString() + "/");
      QSignalSpy done(&dialog, &CAgendaBgDlg::GenerationDone);
      if (fault == Fault::kBadName) {
        // Refused up front: Generate stays unavailable, also to Enter in the Name.
        QVERIFY(!dialog.GetDlgItem(IDC_GENERATE_BUTTON)->isEnabled());
        QTest::keyClick(dialog.windowHandle(), Qt::Key_Return);
      } else {
        Click(dialog, IDC_GENERATE_BUTTON);
        QVERIFY(test::Received(done));
      }
    }
    if (!box.isEmpty()) QVERIFY(QTest::qWaitFor([&] { return !reader.boxes.isEmpty(); }, 20000));
    QTest::qWait(50);  // a second box would show by now
    box.replace(QStringLiteral("%1"), path).replace(QStringLiteral("%2"), folder);
    const QStringList want = box.isEmpty() ? QStringList() : QStringList{box};
    QCOMPARE(reader.boxes, want);
    (void)QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    dialog.close();
    QVERIFY(QTest::qWaitFor([&] { return !dialog.IsJobRunning(); }, 20000));
  }
};

QTEST_MAIN(MessagesTest)
#include "messages_test.moc"
