#include "TestSupport.h"
#include "X11Program.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

// The window opens within the screen's free area: small screens and scaled ones included.
class TestScreenFit : public QObject {
    Q_OBJECT
private slots:
    void initialPlacement_data();
    void initialPlacement();
    void opensWithinScreen_data();
    void opensWithinScreen();
};

using Dlg = CKesraSoftwareDlg;

void TestScreenFit::initialPlacement_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QPoint>("position"); // (-1, -1): left to the window manager
    const QSize usual(Dlg::kInitialWidth, Dlg::kInitialHeight);
    const QSize least(Dlg::kMinWidth, Dlg::kMinHeight);
    const QPoint any(-1, -1);
    QTest::newRow("large screen") << QRect(0, 0, 1920, 1080) << usual << least << any;
    QTest::newRow("panel at the top, fits") << QRect(0, 27, 1366, 741) << usual << least << any;
    QTest::newRow("800x600") << QRect(0, 0, 800, 600) << QSize(784, 552) << QSize(740, 552)
                             << QPoint(0, 0);
    QTest::newRow("1280x1024 scaled 1.5")
        << QRect(0, 0, 853, 682) << QSize(837, 634) << least << QPoint(0, 0);
    QTest::newRow("too low only, panel at the left")
        << QRect(64, 0, 1216, 700) << QSize(960, 652) << least << QPoint(64 + 120, 0);
    QTest::newRow("tiny") << QRect(0, 0, 320, 240) << QSize(304, 192) << QSize(304, 192)
                          << QPoint(0, 0);
}

void TestScreenFit::initialPlacement() {
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    QFETCH(QSize, minimum);
    QFETCH(QPoint, position);
    const Dlg::InitialPlacement p = Dlg::ComputeInitialPlacement(available);
    QCOMPARE(p.size, size);
    QCOMPARE(p.minimum, minimum);
    QCOMPARE(p.position.value_or(QPoint(-1, -1)), position);
    if (p.position)
        QVERIFY(available.contains(QRect(*p.position, p.size)));
}

void TestScreenFit::opensWithinScreen_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<double>("scale");
    QTest::addColumn<bool>("usualSize");
    QTest::newRow("800x600") << "800x600" << 1.0 << false;
    QTest::newRow("1280x1024 scaled 1.5") << "1280x1024" << 1.5 << false;
    QTest::newRow("1600x1000") << "1600x1000" << 1.0 << true;
}

// The program itself on an X server with that screen: its window and the controls at its right
// and bottom edges (Stop Convert, the trim stop field) are on the screen.
void TestScreenFit::opensWithinScreen() {
    QFETCH(QString, screen);
    QFETCH(double, scale);
    QFETCH(bool, usualSize);
    testsupport::PrivateXServer x(screen);
    QVERIFY(!x.Display().isEmpty());
    QTemporaryDir user;
    QVERIFY(user.isValid());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", x.Display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_SCALE_FACTOR", QString::number(scale));
    env.insert("HOME", user.path());
    env.insert("XDG_CONFIG_HOME", user.path());
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":detect_leaks=0");
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(testsupport::ProgramFolder() + "KesraSoft");
    QVERIFY(program.waitForStarted(10000));
    const auto stop = qScopeGuard([&] {
        program.terminate();
        if (!program.waitForFinished(10000))
            program.kill();
    });
    const testsupport::ShownWindow window =
        testsupport::FindShownWindow({"--pid", QString::number(program.processId())}, x.Display());
    QVERIFY(window.rect.isValid());

    const QSize size(screen.section(u'x', 0, 0).toInt(), screen.section(u'x', 1).toInt());
    const QRect screenRect(QPoint(0, 0), size);
    QVERIFY2(screenRect.contains(window.rect),
             qPrintable(QStringLiteral("window %1,%2 %3x%4 on a %5 screen")
                            .arg(window.rect.x())
                            .arg(window.rect.y())
                            .arg(window.rect.width())
                            .arg(window.rect.height())
                            .arg(screen)));
    const QSize layout(int(std::lround(window.rect.width() / scale)),
                       int(std::lround(window.rect.height() / scale)));
    if (usualSize)
        QCOMPARE(layout, QSize(Dlg::kInitialWidth, Dlg::kInitialHeight));
    QVERIFY(layout.width() >= Dlg::kMinWidth);
    for (int id : {Dlg::IDC_STOP_CONVERT, Dlg::IDC_STOP_TIME}) {
        const QRect shown = testsupport::ControlOnScreen(window.rect, id, scale);
        QVERIFY2(screenRect.contains(shown), qPrintable(QString::number(id)));
    }
}

QTEST_GUILESS_MAIN(TestScreenFit)
#include "tst_screenfit.moc"
