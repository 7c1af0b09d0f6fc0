#include "MainWindowControls.h"
#include "TaskStoreAccess.h"
#include "TestSupport.h"
#include "app/ConfigSet.h"
#include "app/Globals.h"
#include "engine/TaskStore.h"
#include "platform/MessageBox.h"
#include "platform/PrivateProfile.h"
#include "ui/dialogs/DlgFileProperty.h"
#include "ui/dialogs/DlgSetOpton.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/mainwindow/TaskListFile.h"
#include "ui/widgets/ListCtrlEx.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// The Options dialog, the file-property dialog and the task-list file.
class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void optionsShowsLevel_data();
    void optionsShowsLevel();
    void optionsWritesLevel_data();
    void optionsWritesLevel();
    void optionsCancelChangesNothing();
    void optionsSavePathCreated();
    void optionsSavePathRefused_data();
    void optionsSavePathRefused();
    void optionsSavePathUnsaved();
    void optionsOkChecksPath();
    void optionsFocusLeavesEdit();
    void optionsAssociationList();
    void optionsCommand();

    void propertyTextFormat();
    void propertyOfClip();
    void propertyOfNoVideo();
    void propertyClosedWhileProbing();
    void propertyPlayer();
    void propertyCommandOrder();

    void taskFileTwoTasks();
    void taskFileRefusesUnsafe_data();
    void taskFileRefusesUnsafe();
    void taskFileWriteFails();
    void taskFileCommand();

private:
    QString ReadIni(const char* key) const;
    TaskId AddTask(const QString& path);
    std::unique_ptr<CKesraSoftwareDlg> MakeMainWindow();
    QStringList m_messages;
    QTemporaryDir m_dir;
};

void TestDialogs::initTestCase() {
    testsupport::UseTemporaryUserFolder();
    InitAppGlobals();
    g_ConfigSet.Init();
    g_ConfigSet.SetLanguage(0);
    QVERIFY(m_dir.isValid());
    platform::SetMessageBoxHandler([this](const QString& text, const QString&, int, int) {
        m_messages << text;
        return int(platform::IDOK);
    });
}

void TestDialogs::init() {
    m_messages.clear();
    g_ConfigSet.SetSavedPath(m_dir.filePath(QStringLiteral("start")));
    g_ConfigSet.SetProcessLevel(0);
}

void TestDialogs::cleanup() {
    RawMap().RemoveAll();
}

QString TestDialogs::ReadIni(const char* key) const {
    return platform::GetPrivateProfileString(QStringLiteral("SYSTEM"), QString::fromLatin1(key),
                                             QStringLiteral("<none>"), g_ConfigSet.m_strIniPath);
}

TaskId TestDialogs::AddTask(const QString& path) {
    auto task = std::make_shared<TaskRecord>();
    task->szInputPath = path;
    task->szInputTitle = QFileInfo(path).completeBaseName();
    task->szInputFolder = QFileInfo(path).absolutePath() + QLatin1Char('/');
    task->szFileSize = QStringLiteral("%1KB").arg(QFileInfo(path).size() / 1024);
    return RawMap().Add(task);
}

std::unique_ptr<CKesraSoftwareDlg> TestDialogs::MakeMainWindow() {
    g_CommandLineFiles.clear();
    auto dlg = std::make_unique<CKesraSoftwareDlg>();
    dlg->show();
    dlg->OnInitDialog();
    return dlg;
}

// ---- Options ---------------------------------------------------------------------------------

void TestDialogs::optionsShowsLevel_data() {
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("radioId"); // 0: none selected
    QTest::newRow("normal") << 0 << int(CDlgSetOpton::IDC_NORMAL);
    QTest::newRow("high") << 1 << int(CDlgSetOpton::IDC_HIGH);
    QTest::newRow("real time") << 2 << int(CDlgSetOpton::IDC_REAL_TIME);
    QTest::newRow("idle") << 3 << int(CDlgSetOpton::IDC_IDLE);
    QTest::newRow("4: none") << 4 << 0;
}

void TestDialogs::optionsShowsLevel() {
    QFETCH(int, level);
    QFETCH(int, radioId);
    QVERIFY(g_ConfigSet.SetProcessLevel(level));
    CDlgSetOpton dlg;
    dlg.show();
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Options"));
    QCOMPARE(dlg.m_SavePathEdit->text(), g_ConfigSet.GetSavedPath());
    for (int id : {1029, 1030, 1031, 1032}) {
        auto* b = qobject_cast<QRadioButton*>(dlg.GetDlgItem(id));
        QVERIFY(b);
        QCOMPARE(b->isChecked(), id == radioId);
    }
    QCOMPARE(qobject_cast<QAbstractButton*>(dlg.GetDlgItem(CDlgSetOpton::IDC_NORMAL))->text(),
             LangText(QStringLiteral("@93")));
    // OK without a click keeps the level, also one no button stands for.
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg.GetDlgItem(CDlgSetOpton::IDC_OK)),
                      Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(g_ConfigSet.GetProcessLevel(), level);
    QCOMPARE(ReadIni("PROCSEE_LEVEL"), QString::number(level));
}

void TestDialogs::optionsWritesLevel_data() {
    QTest::addColumn<int>("radioId");
    QTest::addColumn<int>("level");
    QTest::newRow("normal") << int(CDlgSetOpton::IDC_NORMAL) << 0;
    QTest::newRow("high") << int(CDlgSetOpton::IDC_HIGH) << 1;
    QTest::newRow("real time") << int(CDlgSetOpton::IDC_REAL_TIME) << 2;
    QTest::newRow("idle") << int(CDlgSetOpton::IDC_IDLE) << 3;
}

void TestDialogs::optionsWritesLevel() {
    QFETCH(int, radioId);
    QFETCH(int, level);
    g_ConfigSet.SetProcessLevel(4);
    CDlgSetOpton dlg;
    dlg.show();
    QTest::mouseClick(qobject_cast<QAbstractButton*>(dlg.GetDlgItem(radioId)), Qt::LeftButton);
    QCOMPARE(dlg.m_nLevel, level);
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg.GetDlgItem(CDlgSetOpton::IDC_OK)),
                      Qt::LeftButton);
    QCOMPARE(g_ConfigSet.GetProcessLevel(), level);
    QCOMPARE(ReadIni("PROCSEE_LEVEL"), QString::number(level));
    QCOMPARE(g_ConfigSet.GetSavedPath(), m_dir.filePath(QStringLiteral("start")));
}

void TestDialogs::optionsCancelChangesNothing() {
    const QString before = g_ConfigSet.GetSavedPath();
    const QString target = m_dir.filePath(QStringLiteral("cancelled/deep"));
    CDlgSetOpton dlg;
    dlg.show();
    QTest::mouseClick(qobject_cast<QAbstractButton*>(dlg.GetDlgItem(CDlgSetOpton::IDC_IDLE)),
                      Qt::LeftButton);
    dlg.m_SavePathEdit->setText(target);
    QVERIFY(dlg.OnSavePathKillFocus()); // stored at once when the edit is left ...
    QCOMPARE(g_ConfigSet.GetSavedPath(), target);
    QTest::mouseClick(qobject_cast<QPushButton*>(dlg.GetDlgItem(CDlgSetOpton::IDCANCEL)),
                      Qt::LeftButton);
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    // ... and put back by Cancel; the level was never written.
    QCOMPARE(g_ConfigSet.GetSavedPath(), before);
    QCOMPARE(ReadIni("SavedPath"), before);
    QCOMPARE(ReadIni("PROCSEE_LEVEL"), QStringLiteral("0"));

    // Esc the same way.
    CDlgSetOpton esc;
    esc.show();
    esc.m_SavePathEdit->setText(target);
    QVERIFY(esc.OnSavePathKillFocus());
    QTest::keyClick(&esc, Qt::Key_Escape);
    QCOMPARE(esc.result(), int(QDialog::Rejected));
    QCOMPARE(ReadIni("SavedPath"), before);
    QVERIFY(m_messages.isEmpty());
}

void TestDialogs::optionsSavePathCreated() {
    const QString target = m_dir.filePath(QStringLiteral("new dir/ü level/$x"));
    QVERIFY(!QFileInfo::exists(target));
    CDlgSetOpton dlg;
    dlg.show();
    dlg.m_SavePathEdit->setText(target);
    QVERIFY(dlg.OnSavePathKillFocus());
    QVERIFY(QFileInfo(target).isDir());
    QCOMPARE(g_ConfigSet.GetSavedPath(), target);
    QCOMPARE(ReadIni("SavedPath"), target);
    dlg.OnOkButton();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(ReadIni("SavedPath"), target);
    QVERIFY(m_messages.isEmpty());
}

void TestDialogs::optionsSavePathRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("below a file") << m_dir.filePath(QStringLiteral("plain.txt/sub"));
    QTest::newRow("relative") << QStringLiteral("relative/folder");
    QTest::newRow("empty") << QString();
}

void TestDialogs::optionsSavePathRefused() {
    QFETCH(QString, text);
    QVERIFY(testsupport::WriteBytes(m_dir.filePath(QStringLiteral("plain.txt")), "x"));
    const QString before = g_ConfigSet.GetSavedPath();
    CDlgSetOpton dlg;
    dlg.show();
    dlg.m_SavePathEdit->setText(text);
    QVERIFY(!dlg.OnSavePathKillFocus());
    QVERIFY(m_messages.contains(LangText(QStringLiteral("@12"))));
    QCOMPARE(dlg.m_SavePathEdit->selectedText(), text);
    QCOMPARE(g_ConfigSet.GetSavedPath(), before);
    QCOMPARE(ReadIni("SavedPath"), before);
    QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("relative"))));
}

// Settings that cannot be saved now: a good folder still serves for this run, with no "@12".
void TestDialogs::optionsSavePathUnsaved() {
    const QString ini = g_ConfigSet.m_strIniPath;
    const QByteArray before = testsupport::ReadBytes(ini);
    QVERIFY(QFile::setPermissions(ini, QFileDevice::ReadOwner));
    const auto restore = qScopeGuard([&] {
        QFile::setPermissions(ini, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        g_ConfigSet.Init(); // the problem and the unsaved value go with this test
    });
    const QString target = m_dir.filePath(QStringLiteral("unsaved"));
    CDlgSetOpton dlg;
    dlg.show();
    dlg.m_SavePathEdit->setText(target);
    QVERIFY(dlg.OnSavePathKillFocus());
    QCOMPARE(g_ConfigSet.GetSavedPath(), target);
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(testsupport::ReadBytes(ini), before);
}

void TestDialogs::optionsOkChecksPath() {
    const QString before = g_ConfigSet.GetSavedPath();
    QVERIFY(testsupport::WriteBytes(m_dir.filePath(QStringLiteral("blocker")), "x"));
    CDlgSetOpton dlg;
    dlg.show();
    // A folder that cannot be made keeps the dialog open and stores nothing.
    dlg.m_SavePathEdit->setText(m_dir.filePath(QStringLiteral("blocker/in")));
    dlg.OnOkButton();
    QVERIFY(dlg.isVisible());
    QCOMPARE(m_messages.size(), 2); // the folder's own message, then "@12"
    QCOMPARE(ReadIni("SavedPath"), before);
    // One that can be made is made and stored by OK.
    const QString good = m_dir.filePath(QStringLiteral("by ok"));
    dlg.m_SavePathEdit->setText(good);
    dlg.OnOkButton();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(QFileInfo(good).isDir());
    QCOMPARE(ReadIni("SavedPath"), good);
}

void TestDialogs::optionsFocusLeavesEdit() {
    const QString target = m_dir.filePath(QStringLiteral("focus/left"));
    CDlgSetOpton dlg;
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    dlg.m_SavePathEdit->setFocus();
    QTRY_VERIFY(dlg.m_SavePathEdit->hasFocus());
    dlg.m_SavePathEdit->setText(target);
    // Tabbing on to the next control stores the folder.
    dlg.GetDlgItem(CDlgSetOpton::IDC_SELECT)->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(g_ConfigSet.GetSavedPath(), target);
    QVERIFY(QFileInfo(target).isDir());
    // Going to Cancel does not: the dialog is being left.
    const QString other = m_dir.filePath(QStringLiteral("focus/other"));
    dlg.m_SavePathEdit->setFocus();
    dlg.m_SavePathEdit->setText(other);
    dlg.GetDlgItem(CDlgSetOpton::IDCANCEL)->setFocus(Qt::MouseFocusReason);
    QTest::qWait(50);
    QVERIFY(!QFileInfo::exists(other));
    dlg.reject();
    QCOMPARE(ReadIni("SavedPath"), m_dir.filePath(QStringLiteral("start")));
}

void TestDialogs::optionsAssociationList() {
    platform::WritePrivateProfileString(
        QStringLiteral("SYSTEM"), QStringLiteral("OLDASSOCIATIONREG"),
        QStringLiteral(".avi;.mkv;.rmvb"), g_ConfigSet.m_strIniPath);
    CDlgSetOpton dlg;
    dlg.show();
    QVERIFY(dlg.m_AssocList->isHidden());
    QCOMPARE(dlg.m_AssocList->count(), 30);
    QStringList checked;
    for (int i = 0; i < dlg.m_AssocList->count(); ++i) {
        if (dlg.m_AssocList->item(i)->checkState() == Qt::Checked)
            checked << dlg.m_AssocList->item(i)->text();
    }
    // ".rm" occurs in ".rmvb": the old list is searched as one text.
    QCOMPARE(checked, QStringList({"*.avi", "*.rm", "*.rmvb", "*.mkv"}));
    dlg.OnClearAll();
    dlg.FillAssociationList(QString(), QStringLiteral(".avi"));
    QCOMPARE(dlg.m_AssocList->count(), 0);
    platform::WritePrivateProfileString(QStringLiteral("SYSTEM"),
                                        QStringLiteral("OLDASSOCIATIONREG"), QString(),
                                        g_ConfigSet.m_strIniPath);
}

void TestDialogs::optionsCommand() {
    auto main = MakeMainWindow();
    bool seen = false;
    QTimer closer;
    closer.setInterval(20);
    connect(&closer, &QTimer::timeout, this, [&] {
        auto* dlg = qobject_cast<CDlgSetOpton*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible())
            return;
        closer.stop();
        seen = true;
        QTest::mouseClick(qobject_cast<QAbstractButton*>(dlg->GetDlgItem(CDlgSetOpton::IDC_HIGH)),
                          Qt::LeftButton);
        dlg->OnOkButton();
    });
    closer.start();
    QVERIFY(main->OnCmdMsg(CKesraSoftwareDlg::ID_OPTIONS));
    QVERIFY(seen);
    QCOMPARE(ReadIni("PROCSEE_LEVEL"), QStringLiteral("1"));
}

// ---- File properties -------------------------------------------------------------------------

void TestDialogs::propertyTextFormat() {
    TaskRecord task;
    task.szInputTitle = QStringLiteral("clip");
    task.szInputFolder = QStringLiteral("/in/");
    task.szFileSize = QStringLiteral("12KB");
    MediaInfoRecord info;
    info.szDuration = QStringLiteral("00:00:02.00");
    info.szBitRate = QStringLiteral("200 kb/s");
    QCOMPARE(CDlgFileProperty::BuildInfoText(task, &info),
             QStringLiteral(" File Name:clip\r\n File Path:/in/\r\n File Size:12KB\r\n Duration: "
                            "00:00:02.00 \r\n BitRate:  200 kb/s \r\n \t\t"));
    // Audio only: no video part.
    info.szAudioCodec = QStringLiteral("mp3");
    info.szAudioBitRate = QStringLiteral("128 kb/s");
    info.szSampleRate = QStringLiteral("44100 Hz");
    info.szChannels = QStringLiteral("stereo");
    const QString audio = CDlgFileProperty::BuildInfoText(task, &info);
    QVERIFY(!audio.contains(QStringLiteral("Video:")));
    QVERIFY(audio.endsWith(QStringLiteral(
        " \r\n \t\t \r\n Audio:      \r\n \tCodec  :     mp3 \r\n \tBitRate:    128 kb/s \r\n "
        "\tSample Rate:44100 Hz \r\n \tChannel:    stereo  \t\t")));
    // Both; a value holding "%s" is shown as it is.
    info.szVideoCodec = QStringLiteral("h264 %s");
    info.szVideoBitRate = QStringLiteral("100 kb/s");
    info.szVideoSize = QStringLiteral("320x240");
    info.szFrameRate = QStringLiteral("25 tbr");
    const QString both = CDlgFileProperty::BuildInfoText(task, &info);
    QVERIFY(both.contains(QStringLiteral("BitRate:  200 kb/s \r\n \t\t \r\n Video:  \r\n \tCodec  "
                                         ":     h264 %s  \r\n \tBitRate:     "
                                         "100 kb/s  \r\n \tSize   :     320x240  \r\n \tFrame "
                                         "Rate:  25 tbr  \r\n \t\t \r\n Audio:")));
    // Not probed yet: the file lines alone.
    QVERIFY(CDlgFileProperty::BuildInfoText(task, nullptr)
                .endsWith(QStringLiteral("Duration:  \r\n BitRate:   \r\n \t\t")));
}

void TestDialogs::propertyOfClip() {
    const QString clip = m_dir.filePath(QStringLiteral("prop clip.mkv"));
    QVERIFY(testsupport::MakeClip(clip, 2));
    const TaskId id = AddTask(clip);
    TaskId probed = 0;
    CDlgFileProperty dlg;
    dlg.m_nTaskId = id;
    connect(&dlg, &CDlgFileProperty::TaskProbed, this, [&](TaskId t) { probed = t; });
    dlg.show();
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsProbing(), 30000);
    QCOMPARE(probed, id);
    QCOMPARE(dlg.windowTitle(), LangText(QStringLiteral("@100")));
    QCOMPARE(dlg.m_strFilePath, clip);
    const QString text = dlg.InfoText();
    QVERIFY2(text.startsWith(QStringLiteral(" File Name:prop clip\n File Path:") + m_dir.path() +
                             QStringLiteral("/\n File Size:")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral(" Duration: 00:00:02")));
    QVERIFY(text.contains(QStringLiteral("\tSize   :     320x240")));
    QVERIFY(text.contains(QStringLiteral("\n Audio:")));
    QVERIFY(!text.contains(u'\r'));
    const TaskPtr task = RawMap().Lookup(id);
    QVERIFY(task->pMediaInfo && task->pMediaInfo->HasDuration());
    QCOMPARE(task->nDuration, 2);

    // Opening again probes again: a replaced source shows its new values.
    QVERIFY(testsupport::MakeClip(clip, 3, QStringLiteral("160x120")));
    const auto before = task->pMediaInfo;
    CDlgFileProperty again;
    again.m_nTaskId = id;
    again.show();
    QTRY_VERIFY_WITH_TIMEOUT(!again.IsProbing(), 30000);
    QVERIFY(again.InfoText().contains(QStringLiteral("160x120")));
    QVERIFY(task->pMediaInfo != before); // a new record, the old one left whole
    QCOMPARE(task->nDuration, 3);
}

void TestDialogs::propertyOfNoVideo() {
    const QString path = m_dir.filePath(QStringLiteral("-not video.avi"));
    QVERIFY(testsupport::WriteBytes(path, QByteArray(3000, 'x')));
    const TaskId id = AddTask(path);
    CDlgFileProperty dlg;
    dlg.m_nTaskId = id;
    dlg.show();
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsProbing(), 30000);
    QCOMPARE(dlg.InfoText(),
             QStringLiteral(" File Name:-not video\n File Path:") + m_dir.path() +
                 QStringLiteral("/\n File Size:2KB\n Duration:  \n BitRate:   \n \t\t"));
    const TaskPtr task = RawMap().Lookup(id);
    QVERIFY(task->pMediaInfo);
    QVERIFY(task->pMediaInfo->bProbeFailed); // the worker probes it again instead of 0 s
    QVERIFY(!task->pMediaInfo->HasDuration());
    QVERIFY(m_messages.isEmpty());

    // A task that has gone shows nothing and probes nothing.
    RawMap().RemoveKey(id);
    CDlgFileProperty gone;
    gone.m_nTaskId = id;
    gone.show();
    QVERIFY(!gone.IsProbing());
    QCOMPARE(gone.InfoText(), QString());
}

void TestDialogs::propertyClosedWhileProbing() {
    const QString clip = m_dir.filePath(QStringLiteral("closed.mkv"));
    QVERIFY(testsupport::MakeClip(clip, 1));
    const TaskId id = AddTask(clip);
    {
        CDlgFileProperty dlg;
        dlg.m_nTaskId = id;
        dlg.show();
        QVERIFY(dlg.IsProbing());
        dlg.reject();
    } // the probe ends with the dialog, nothing is left running
    QTest::qWait(50);
    QVERIFY(RawMap().Lookup(id));
}

void TestDialogs::propertyPlayer() {
    CDlgFileProperty dlg;
    dlg.show();
    dlg.m_strFilePath = QStringLiteral("/in/-a b$ \"q\".avi");
    QVERIFY(dlg.m_StartSlider->isHidden());
    QCOMPARE(dlg.PlayerArguments(), QStringList{dlg.m_strFilePath});
    QCOMPARE(CDlgFileProperty::PlayerProgram(),
             testsupport::ProgramFolder() + QStringLiteral("Vuvudazezeda"));
    QVERIFY(QFileInfo(CDlgFileProperty::PlayerProgram()).isExecutable());

    // The start second: edit and slider follow each other within 0..100.
    dlg.m_StartEdit->setText(QStringLiteral("250"));
    QCOMPARE(dlg.m_StartSlider->value(), 100);
    QCOMPARE(dlg.m_StartEdit->text(), QStringLiteral("100"));
    dlg.m_StartEdit->setText(QStringLiteral("abc"));
    QCOMPARE(dlg.m_StartSlider->value(), 0);
    QCOMPARE(dlg.m_StartEdit->text(), QStringLiteral("0"));
    dlg.m_StartSlider->setValue(12);
    QCOMPARE(dlg.m_StartEdit->text(), QStringLiteral("12"));
    dlg.m_StartSlider->show();
    QCOMPARE(dlg.PlayerArguments(),
             QStringList({QStringLiteral("-ss"), QStringLiteral("12"), dlg.m_strFilePath}));
    dlg.m_StartSlider->setValue(0);
    QCOMPARE(dlg.PlayerArguments(), QStringList{dlg.m_strFilePath});
}

void TestDialogs::propertyCommandOrder() {
    auto main = MakeMainWindow();
    const QString a = m_dir.filePath(QStringLiteral("order a.avi"));
    const QString b = m_dir.filePath(QStringLiteral("order b.avi"));
    const QString c = m_dir.filePath(QStringLiteral("order c.avi"));
    for (const QString& p : {a, b, c})
        QVERIFY(testsupport::WriteBytes(p, "not a video"));
    main->AddFiles({a, b, c}, false);
    QCOMPARE(TaskList(*main)->GetItemCount(), 3);
    TaskList(*main)->SetItemSelected(0, true);
    TaskList(*main)->SetItemSelected(1, false);
    TaskList(*main)->SetItemSelected(2, true);

    QStringList shown;
    QTimer closer;
    closer.setInterval(20);
    connect(&closer, &QTimer::timeout, this, [&] {
        auto* dlg = qobject_cast<CDlgFileProperty*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible() || dlg->IsProbing())
            return;
        shown << dlg->m_strFilePath;
        dlg->reject();
    });
    closer.start();
    QVERIFY(main->OnCmdMsg(CKesraSoftwareDlg::ID_PROPERTY));
    closer.stop();
    QCOMPARE(shown, QStringList({c, a}));
}

// ---- Task-list file --------------------------------------------------------------------------

void TestDialogs::taskFileTwoTasks() {
    auto main = MakeMainWindow();
    const QString a = m_dir.filePath(QStringLiteral("t a.avi"));
    const QString b = m_dir.filePath(QStringLiteral("t b.avi"));
    QVERIFY(testsupport::WriteBytes(a, "x"));
    QVERIFY(testsupport::WriteBytes(b, "x"));
    main->AddFiles({a, b}, false);
    QCOMPARE(TaskList(*main)->GetItemCount(), 2);
    QStringList outputs;
    for (int row = 0; row < 2; ++row) {
        const bool found =
            g_TaskMap.Change(TaskList(*main)->GetItemTaskId(row), [&](TaskRecord& task) {
                task.szProfileName = row == 0 ? QStringLiteral("DVD") : QString();
                outputs << task.szOutputPath;
            });
        QVERIFY(found);
    }
    const QString combo = ProfileCombo(*main)->currentText();
    const QString file = m_dir.filePath(QStringLiteral("two.tsk"));
    QVERIFY(testsupport::WriteBytes(file, "old content that is longer than the new one........"));
    QVERIFY(main->SaveTaskFile(file));

    const QString text = a + QStringLiteral("$  ") + outputs[0] + QStringLiteral("$ DVD$  $ $\n") +
                         b + QStringLiteral("$  ") + outputs[1] + QStringLiteral("$ ") + combo +
                         QStringLiteral("$  $ $\n");
    QByteArray expected("\xFF\xFE", 2);
    for (QChar ch : text) {
        expected.append(char(ch.unicode() & 0xFF));
        expected.append(char(ch.unicode() >> 8));
    }
    QCOMPARE(testsupport::ReadBytes(file), expected);
    QVERIFY(m_messages.isEmpty());

    // The line of the format, field by field.
    QCOMPARE(FormatTaskLine({QStringLiteral("/in/a.avi"), QStringLiteral("/out/a.mpg"),
                             QStringLiteral("DVD"), QString(), QString()}),
             QStringLiteral("/in/a.avi$  /out/a.mpg$ DVD$  $ $\n"));
}

void TestDialogs::taskFileRefusesUnsafe_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("profile");
    QTest::newRow("$ in the source") << QStringLiteral("price$5.avi") << QStringLiteral("DVD");
    QTest::newRow("line feed in the source") << QStringLiteral("two\nlines.avi") << QString();
    QTest::newRow("$ in the profile") << QStringLiteral("plain.avi") << QStringLiteral("A$B");
    QTest::newRow("CR in the profile") << QStringLiteral("plain2.avi") << QStringLiteral("A\rB");
}

void TestDialogs::taskFileRefusesUnsafe() {
    QFETCH(QString, name);
    QFETCH(QString, profile);
    auto main = MakeMainWindow();
    const QString src = m_dir.filePath(name);
    QVERIFY(testsupport::WriteBytes(src, "x"));
    main->AddFiles({src}, false);
    QCOMPARE(TaskList(*main)->GetItemCount(), 1);
    if (!profile.isEmpty()) {
        g_TaskMap.Change(TaskList(*main)->GetItemTaskId(0),
                         [&](TaskRecord& t) { t.szProfileName = profile; });
    }
    const QString file = m_dir.filePath(QStringLiteral("unsafe.tsk"));
    QVERIFY(testsupport::WriteBytes(file, "keep me"));
    QVERIFY(!main->SaveTaskFile(file));
    QCOMPARE(testsupport::ReadBytes(file), QByteArray("keep me")); // the old file stays whole
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(m_messages[0].startsWith(LangText(QStringLiteral("@5"))));
}

void TestDialogs::taskFileWriteFails() {
    auto main = MakeMainWindow();
    QVERIFY(!main->SaveTaskFile(m_dir.filePath(QStringLiteral("no such folder/x.tsk"))));
    QCOMPARE(m_messages.size(), 1);
    QVERIFY(m_messages[0].startsWith(LangText(QStringLiteral("@5"))));
}

void TestDialogs::taskFileCommand() {
    auto main = MakeMainWindow();
    const QString src = m_dir.filePath(QStringLiteral("cmd.avi"));
    QVERIFY(testsupport::WriteBytes(src, "x"));
    main->AddFiles({src}, false);
    const QString chosen = m_dir.filePath(QStringLiteral("fresh list")); // no file of it yet
    QString title;
    int attempts = 0;
    QTimer chooser;
    chooser.setInterval(50);
    // The dialog reads its folder in the background: accepting may take more than one try.
    connect(&chooser, &QTimer::timeout, this, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg || !dlg->isVisible())
            return;
        title = dlg->windowTitle();
        if (++attempts > 100) {
            dlg->reject();
            return;
        }
        // selectFile leaves the name box alone while it has the focus: typed instead.
        dlg->setDirectory(QFileInfo(chosen).path());
        if (auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(chosen).fileName());
        QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
    });
    chooser.start();
    QVERIFY(main->OnCmdMsg(CKesraSoftwareDlg::ID_SAVE_TASK));
    chooser.stop();
    QVERIFY(attempts <= 100);
    QCOMPARE(title, QStringLiteral("Select Task File To Save"));
    const QByteArray bytes = testsupport::ReadBytes(chosen + QStringLiteral(".tsk"));
    QVERIFY(bytes.startsWith(QByteArray("\xFF\xFE", 2)));
    QVERIFY(QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                               (bytes.size() - 2) / 2)
                .startsWith(src + QStringLiteral("$  ")));
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
