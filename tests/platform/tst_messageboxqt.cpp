#include "platform/MessageBox.h"
#include "platform/gui/MessageBoxQt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

class TestMessageBoxQt : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { platform::InstallQtMessageBoxHandler(); }
    void answer_data();
    void answer();
    void informingBoxNeverWaited();
};

void TestMessageBoxQt::answer_data() {
    QTest::addColumn<bool>("fromWorker");
    QTest::addColumn<int>("buttons");
    QTest::addColumn<int>("press"); // a standard button, or 0 for Esc
    QTest::addColumn<int>("expected");
    for (bool worker : {false, true}) {
        const char* where = worker ? "worker: " : "gui: ";
        QTest::addRow("%sOK/Cancel, OK", where)
            << worker << int(platform::MB_OKCANCEL) << int(QMessageBox::Ok) << int(platform::IDOK);
        QTest::addRow("%sOK/Cancel, Esc", where)
            << worker << int(platform::MB_OKCANCEL) << 0 << int(platform::IDCANCEL);
        QTest::addRow("%sYes/No, No", where)
            << worker << int(platform::MB_YESNO) << int(QMessageBox::No) << int(platform::IDNO);
        QTest::addRow("%sYes/No, Yes", where)
            << worker << int(platform::MB_YESNO) << int(QMessageBox::Yes) << int(platform::IDYES);
        QTest::addRow("%sOK, Esc", where)
            << worker << int(platform::MB_OK) << 0 << int(platform::IDOK);
    }
}

void TestMessageBoxQt::answer() {
    QFETCH(bool, fromWorker);
    QFETCH(int, buttons);
    QFETCH(int, press);
    QFETCH(int, expected);
    QString seenTitle, seenText;
    bool onGuiThread = false;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        poll.stop();
        seenTitle = box->windowTitle();
        seenText = box->text();
        onGuiThread = box->thread() == QThread::currentThread();
        if (press)
            box->button(QMessageBox::StandardButton(press))->click();
        else
            QTest::keyClick(box, Qt::Key_Escape);
    });
    poll.start();
    int result = -1;
    if (fromWorker) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            result = platform::ShowMessageBox("Stop the run?", "Caption", buttons);
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        worker.join();
    } else {
        result = platform::ShowMessageBox("Stop the run?", "Caption", buttons);
    }
    QTRY_VERIFY_WITH_TIMEOUT(!seenTitle.isEmpty(), 10000); // a box handed over comes later
    QCOMPARE(result, expected);
    QCOMPARE(seenTitle, QString("Caption"));
    QCOMPARE(seenText, QString("Stop the run?"));
    QVERIFY(onGuiThread);
}

// A thread that only informs (a failed log write at the end of a probe) goes on at once, while
// the GUI thread waits for it with no event loop, as the window's close joins the probe threads;
// the box shows once the GUI thread runs its loop again.
void TestMessageBoxQt::informingBoxNeverWaited() {
    std::promise<int> answered;
    std::future<int> answer = answered.get_future();
    std::thread prober([&answered] {
        answered.set_value(platform::ShowMessageBox("Error open Log file", "Caption"));
    });
    const bool wentOn = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    QString seen;
    QTimer poll; // the box runs its own loop: it is closed from inside it
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    poll.start();
    QTRY_COMPARE_WITH_TIMEOUT(seen, QString("Error open Log file"), 10000);
    prober.join();
    QVERIFY(wentOn);
    QCOMPARE(answer.get(), int(platform::IDOK));
}

QTEST_MAIN(TestMessageBoxQt)
#include "tst_messageboxqt.moc"
