// `pictavo ARGUMENT`: paths stay as typed, file URIs (what desktops pass for %U) become the
// local path, and URIs of other places are refused with a reason.
#include <QTest>

#include "app/command_arguments.h"

using pictavo::app::PicturePathFromArgument;

class ArgumentsTest : public QObject {
  Q_OBJECT

 private slots:
  void paths_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("result");  // the path, or a part of the error
    QTest::newRow("relative") << "a.jpg" << true << "a.jpg";
    QTest::newRow("absolute") << "/home/u/a.jpg" << true << "/home/u/a.jpg";
    QTest::newRow("colon-in-name") << "photo:1.jpg" << true << "photo:1.jpg";
    QTest::newRow("file-uri") << "file:///home/u/a.jpg" << true << "/home/u/a.jpg";
    QTest::newRow("escaped") << "file:///home/u/caf%C3%A9%20b.jpg" << true
                             << QString::fromUtf8("/home/u/café b.jpg");
    QTest::newRow("localhost") << "file://localhost/tmp/a.png" << true << "/tmp/a.png";
    QTest::newRow("other-host") << "file://server/tmp/a.png" << false << "another machine";
    QTest::newRow("http") << "https://example.org/a.jpg" << false << "only local files";
  }
  void paths() {
    QFETCH(QString, argument);
    QFETCH(bool, ok);
    QFETCH(QString, result);
    QString path, error;
    QCOMPARE(PicturePathFromArgument(argument, path, error), ok);
    if (ok) {
      QCOMPARE(path, result);
    } else {
      QVERIFY2(error.contains(result), qPrintable(error));
    }
  }
};

QTEST_APPLESS_MAIN(ArgumentsTest)
#include "arguments_test.moc"
