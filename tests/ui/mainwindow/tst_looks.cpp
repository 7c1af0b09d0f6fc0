#include "TestSupport.h"
#include "platform/Folders.h"
#include "platform/PrivateProfile.h"
#include "platform/gui/Contrast.h"
#include "platform/gui/LookStyle.h"
#include "platform/gui/Looks.h"
#include "ui/widgets/ListCtrlEx.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

QStringList g_messages;

void Collect(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // The offscreen platform's own notice is no fault of a look.
    if (type != QtDebugMsg && type != QtInfoMsg &&
        !text.contains(QLatin1String("propagateSizeHints")))
        g_messages << text;
}

} // namespace

class TestLooks : public QObject {
    Q_OBJECT
    std::unique_ptr<QMainWindow> m_window;

private slots:
    void initTestCase();
    void cleanupTestCase() { m_window.reset(); }
    void init() { platform::FlushPrivateProfileCache(); }

    void eachLookApplies_data();
    void eachLookApplies();
    void looksDiffer();
    void unknownIdChangesNothing();
    void flatButtonLightsUnderMouse_data();
    void flatButtonLightsUnderMouse();
    void savedLook_data();
    void savedLook();
};

void TestLooks::initTestCase() {
    testsupport::UseTemporaryUserFolder();
    // A window with the kinds of widgets the looks dress, so their sheets get parsed.
    m_window = std::make_unique<QMainWindow>();
    m_window->menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("Add"));
    m_window->statusBar()->showMessage(QStringLiteral("ready"));
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setText(QStringLiteral("Add File"));
    layout->addWidget(button);
    auto* list = new CListCtrlEx;
    list->InsertColumn(0, QStringLiteral("Name"), Qt::AlignLeft, 80);
    list->InsertColumn(1, QStringLiteral("Status"), Qt::AlignHCenter, 80);
    list->InsertItem(0, QStringLiteral("a.mp4"));
    list->InitProgress(1);
    list->m_nProgressPos = 50;
    list->m_bShowProgress = 1;
    list->UpdateProgress();
    layout->addWidget(list);
    layout->addWidget(new QProgressBar);
    m_window->setCentralWidget(central);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestLooks::eachLookApplies_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("style");
    const QList<int> ids = platform::LookIds();
    QCOMPARE(ids.size(), 10);
    for (int id = platform::kLookFirst; id <= platform::kLookLast; ++id) {
        QVERIFY(ids.contains(id));
        QTest::newRow(qPrintable(platform::LookName(id)))
            << id << (id == platform::kLookOffice2000 ? "windows" : "fusion");
    }
}

void TestLooks::eachLookApplies() {
    QFETCH(int, id);
    QFETCH(QString, style);
    g_messages.clear();
    const QtMessageHandler old = qInstallMessageHandler(Collect);
    const bool applied = platform::ApplyLook(id);
    m_window->grab(); // paints every widget under the new look
    QCoreApplication::processEvents();
    qInstallMessageHandler(old);
    QVERIFY(applied);
    QVERIFY2(g_messages.isEmpty(), qPrintable(g_messages.join(u'\n')));
    QCOMPARE(platform::CurrentLook(), id);
    // No application sheet (it would slow every widget down); our proxy over the look's style.
    QVERIFY(qApp->styleSheet().isEmpty());
    const auto* look = qobject_cast<const platform::LookStyle*>(QApplication::style());
    QVERIFY(look);
    QCOMPARE(look->HasColours(), id != platform::kLookOffice2000);
    QCOMPARE(look->baseStyle()->name().toLower(), style);
    QStringList styles;
    for (const QStyle* s : qApp->findChildren<QStyle*>())
        if (!s->name().isEmpty())
            styles << s->name().toLower();
    QCOMPARE(styles, QStringList{style});

    // Readable text on every surface the program uses.
    const QPalette pal = QApplication::palette();
    const std::pair<QPalette::ColorRole, QPalette::ColorRole> pairs[] = {
        {QPalette::Text, QPalette::Base},
        {QPalette::WindowText, QPalette::Window},
        {QPalette::ButtonText, QPalette::Button},
        {QPalette::HighlightedText, QPalette::Highlight},
        {QPalette::ToolTipText, QPalette::ToolTipBase},
    };
    for (const auto& [fg, bg] : pairs) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            const double ratio = platform::ContrastRatio(pal.color(group, fg), pal.color(group, bg));
            QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("roles %1/%2 group %3: %4")
                                                  .arg(fg)
                                                  .arg(bg)
                                                  .arg(group)
                                                  .arg(ratio)));
        }
    }
}

void TestLooks::looksDiffer() {
    QList<QPair<QRgb, QRgb>> seen;
    for (int id : platform::LookIds()) {
        QVERIFY(platform::ApplyLook(id));
        const QPalette pal = QApplication::palette();
        const QPair<QRgb, QRgb> key{pal.color(QPalette::Window).rgb(),
                                    pal.color(QPalette::Highlight).rgb()};
        QVERIFY2(!seen.contains(key), qPrintable(platform::LookName(id)));
        seen << key;
    }
}

void TestLooks::unknownIdChangesNothing() {
    QVERIFY(platform::ApplyLook(platform::kLookBlack));
    const QString style = QApplication::style()->name();
    const QColor window = QApplication::palette().color(QPalette::Window);
    for (int id : {0, -1, 32832, 32843, 99999}) {
        QVERIFY(!platform::ApplyLook(id));
        QVERIFY(!platform::IsLookId(id));
        QVERIFY(platform::LookName(id).isEmpty());
    }
    QCOMPARE(platform::CurrentLook(), int(platform::kLookBlack));
    QCOMPARE(QApplication::style()->name(), style);
    QCOMPARE(QApplication::palette().color(QPalette::Window), window);
}

void TestLooks::flatButtonLightsUnderMouse_data() {
    QTest::addColumn<int>("id");
    QTest::newRow("Blue") << int(platform::kLookBlue);
    QTest::newRow("Black") << int(platform::kLookBlack);
    QTest::newRow("Aqua") << int(platform::kLookAqua);
}

// A flat button shows the window behind it at rest, the hover colour under the mouse and the
// pressed colour while held, with the border colour at its edge.
void TestLooks::flatButtonLightsUnderMouse() {
    QFETCH(int, id);
    QVERIFY(platform::ApplyLook(id));
    const auto* look = qobject_cast<const platform::LookStyle*>(QApplication::style());
    QVERIFY(look);
    const platform::LookColours& c = look->Colours();
    QToolButton button;
    button.setAutoRaise(true);
    button.resize(40, 30);
    const QColor backdrop(0x12, 0x34, 0x56);
    const auto render = [&](QStyle::State state) {
        QStyleOptionToolButton opt;
        opt.initFrom(&button);
        opt.rect = QRect(0, 0, 40, 30);
        opt.subControls = QStyle::SC_ToolButton;
        opt.state = QStyle::State_AutoRaise | state;
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(backdrop);
        QPainter p(&image);
        QApplication::style()->drawComplexControl(QStyle::CC_ToolButton, &opt, &p, &button);
        p.end();
        return image;
    };
    const QPoint middle(20, 15), edge(20, 0);
    const QStyle::State on = QStyle::State_Enabled;
    QCOMPARE(render(on).pixelColor(middle), backdrop);
    QCOMPARE(render(on).pixelColor(edge), backdrop);
    const QImage hover = render(on | QStyle::State_MouseOver | QStyle::State_Raised);
    QCOMPARE(hover.pixelColor(middle), c.hover);
    QCOMPARE(hover.pixelColor(edge), c.hoverBorder);
    QCOMPARE(hover.pixelColor(0, 0), backdrop); // rounded corner
    const QImage pressed = render(on | QStyle::State_MouseOver | QStyle::State_Sunken);
    QCOMPARE(pressed.pixelColor(middle), c.pressed);
    QCOMPARE(pressed.pixelColor(edge), c.hoverBorder);
    // A disabled button stays flat under the mouse.
    QCOMPARE(render(QStyle::State_MouseOver | QStyle::State_Raised).pixelColor(middle), backdrop);
}

void TestLooks::savedLook_data() {
    QTest::addColumn<QByteArray>("file"); // contents of look.ini before; empty = none
    QTest::addColumn<int>("loaded");
    QTest::newRow("no file: Blue") << QByteArray() << 32838;
    QTest::newRow("stored") << QByteArray("[Settings]\r\nApplicationLook=32839\r\n") << 32839;
    QTest::newRow("unknown id kept")
        << QByteArray("[Settings]\r\nApplicationLook=32837\r\n") << 32837;
    QTest::newRow("out of range kept") << QByteArray("[Settings]\r\nApplicationLook=5\r\n") << 5;
    QTest::newRow("no number: Blue")
        << QByteArray("[Settings]\r\nApplicationLook=dark\r\n") << 32838;
    QTest::newRow("empty: Blue") << QByteArray("[Settings]\r\nApplicationLook=\r\n") << 32838;
    QTest::newRow("other section: Blue")
        << QByteArray("[Other]\r\nApplicationLook=32840\r\n") << 32838;
}

void TestLooks::savedLook() {
    QFETCH(QByteArray, file);
    QFETCH(int, loaded);
    const QString path = platform::LookSettingsFile();
    QCOMPARE(path, platform::Folders::UserFolder() + QStringLiteral("look.ini"));
    QFile::remove(path);
    if (!file.isEmpty())
        QVERIFY(testsupport::WriteBytes(path, file));
    platform::FlushPrivateProfileCache();
    QCOMPARE(platform::LoadSavedLook(), loaded);

    for (int id : {int(platform::kLookAqua), int(platform::kLookOffice2000), 12345}) {
        platform::SaveLook(id);
        platform::FlushPrivateProfileCache();
        QCOMPARE(platform::LoadSavedLook(), id);
        QCOMPARE(platform::GetPrivateProfileString(QStringLiteral("Settings"),
                                                   QStringLiteral("ApplicationLook"), QString(),
                                                   path),
                 QString::number(id));
    }
}

QTEST_MAIN(TestLooks)
#include "tst_looks.moc"
