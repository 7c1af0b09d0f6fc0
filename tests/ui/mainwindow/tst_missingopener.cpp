#include "MainWindowControls.h"
#include "ProgramSupport.h"
#include "TestSupport.h"
#include "app/ConfigSet.h"
#include "engine/TaskStore.h"
#include "platform/Shell.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// A desktop without xdg-open (package xdg-utils): Help, the folder commands and the mail link
// cannot hand anything over, and the user is told what is missing, once per command. The file
// manager's D-Bus call is there but fails, as where no file manager runs.
class TestMissingOpener : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void textInEveryLanguage();
    void commandSaysWhatIsMissing_data();
    void commandSaysWhatIsMissing();

private:
    QTemporaryDir m_bin;
    QTemporaryDir m_dir;
    std::unique_ptr<CKesraSoftwareDlg> m_dlg;
    std::unique_ptr<testsupport::MessageRecorder> m_messages;
};

void TestMissingOpener::initTestCase() {
    testsupport::StartProgram();
    QVERIFY(m_bin.isValid() && m_dir.isValid());
    QVERIFY(testsupport::WriteScript(m_bin.filePath("gdbus"), "#!/bin/sh\nexit 1\n"));
    // The encoder stays: only the opener is missing.
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    QVERIFY(!ffmpeg.isEmpty() && QFile::link(ffmpeg, m_bin.filePath("ffmpeg")));
    qputenv("PATH", QFile::encodeName(m_bin.path()));
    QVERIFY(platform::Shell::ProgramPath("xdg-open").isEmpty());
}

void TestMissingOpener::init() {
    g_ConfigSet.SetLanguage(0);
    m_messages = std::make_unique<testsupport::MessageRecorder>();
}

void TestMissingOpener::cleanup() {
    m_dlg.reset();
    m_messages.reset();
}

void TestMissingOpener::textInEveryLanguage() {
    for (int language = 0; language < 7; ++language) {
        QVERIFY(g_ConfigSet.SetLanguage(language));
        const QString text = LangText("@290");
        QVERIFY2(text.contains("xdg-open") && text.contains("xdg-utils"), qPrintable(text));
    }
}

void TestMissingOpener::commandSaysWhatIsMissing_data() {
    QTest::addColumn<int>("command");
    QTest::newRow("Help") << int(CKesraSoftwareDlg::ID_HELP_CONTENTS);
    QTest::newRow("Open (destination folder)") << int(CKesraSoftwareDlg::IDC_OPEN_DIR);
    QTest::newRow("Open Converted Files Folder, two folders")
        << int(CKesraSoftwareDlg::ID_OPEN_CONVERTED_FOLDER);
    QTest::newRow("Feedback") << int(CKesraSoftwareDlg::ID_FEEDBACK);
}

void TestMissingOpener::commandSaysWhatIsMissing() {
    QFETCH(int, command);
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->OnInitDialog();
    DestEdit(*m_dlg)->setText(m_dir.path());
    for (int i = 0; i < 2; ++i) {
        const QString source = m_dir.filePath(QStringLiteral("src/clip %1.avi").arg(i));
        QVERIFY(testsupport::WriteBytes(source, "x"));
        QVERIFY(m_dlg->AddFile(source));
        const QString output = m_dir.filePath(QStringLiteral("out %1/clip.mp4").arg(i));
        QVERIFY(testsupport::WriteBytes(output, "x"));
        CListCtrlEx* list = TaskList(*m_dlg);
        g_TaskMap.Change(TaskId(list->GetItemTaskId(i)),
                         [&](TaskRecord& t) { t.szOutputPath = output; });
        list->SetItemSelected(i, true);
    }
    m_messages->texts.clear();

    QVERIFY(m_dlg->OnCmdMsg(command));
    QTRY_COMPARE(m_messages->texts.size(), 1);
    QCOMPARE(m_messages->texts.first(), LangText("@290"));
    QTest::qWait(300); // and no second one
    QCOMPARE(m_messages->texts.size(), 1);
}

QTEST_MAIN(TestMissingOpener)
#include "tst_missingopener.moc"
