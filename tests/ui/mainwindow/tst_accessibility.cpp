// What a screen reader is given: the accessible tree of the main window and of every dialog,
// read through Qt's accessibility interfaces (what its AT-SPI bridge hands on), in English,
// French and Japanese; the task list's cells; the error report's reason; and the messages
// of the start that a user must see in the window.
#include "MainWindowControls.h"
#include "ProgramSupport.h"
#include "ShownWindows.h"
#include "TaskStoreAccess.h"
#include "app/TextHelpers.h"
#include "engine/TaskStore.h"
#include "platform/PrivateProfile.h"
#include "ui/dialogs/UserErrorInfo.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"

#include <QAccessible>
#include <QApplication>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// Roles a user operates; each needs a name of its own (a combo box may take it from its label).
bool IsInteractive(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::ButtonMenu:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ProgressBar:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::List:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

QString Describe(QAccessibleInterface* iface) {
    QObject* o = iface->object();
    return QStringLiteral("%1 %2 (role %3)")
        .arg(o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("?"),
             o ? o->objectName() : QString())
        .arg(int(iface->role()));
}

// The name a screen reader says for a control: its own, or its label's.
QString SpokenName(QAccessibleInterface* iface) {
    QString name = iface->text(QAccessible::Name);
    if (iface->role() == QAccessible::ComboBox || name.isEmpty()) {
        // Qt names a combo box on Linux by its value; the label comes as a relation.
        for (const auto& [label, relation] : iface->relations(QAccessible::Label))
            return label->text(QAccessible::Name);
        if (iface->role() == QAccessible::ComboBox)
            return {};
    }
    return name;
}

// Every shown control of the tree under iface that a user operates, with what a screen reader
// says for it; the cells of tables and lists are not walked.
void Walk(QAccessibleInterface* iface, QList<std::pair<QAccessibleInterface*, QString>>& out) {
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface* child = iface->child(i);
        if (!child || child->state().invisible)
            continue;
        const QAccessible::Role role = child->role();
        if (IsInteractive(role))
            out.append({child, SpokenName(child)});
        if (role != QAccessible::Table && role != QAccessible::Tree && role != QAccessible::List &&
            role != QAccessible::MenuBar)
            Walk(child, out);
    }
}

QStringList Unnamed(QWidget* window) {
    QList<std::pair<QAccessibleInterface*, QString>> controls;
    Walk(QAccessible::queryAccessibleInterface(window), controls);
    QStringList unnamed;
    for (const auto& [iface, name] : controls)
        if (name.trimmed().isEmpty())
            unnamed << Describe(iface);
    if (controls.isEmpty())
        unnamed << QStringLiteral("no control at all");
    return unnamed;
}

QString NameOf(QWidget* w) {
    return QAccessible::queryAccessibleInterface(w)->text(QAccessible::Name);
}

using testsupport::WindowFactory;

constexpr int kEnglish = 0, kJapanese = 2, kFrench = 4;

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void everyControlNamed_data();
    void everyControlNamed();
    void namesFollowTheLanguage();
    void taskListAsTable();
    void errorReportReason();
    void runEndIsTold();

    void commandLineFilesLeftOut();
    void languageFileMissingAtStart();

private:
    QTemporaryDir m_dir;
};

void TestAccessibility::initTestCase() {
    testsupport::StartProgramInEnglish();
    QVERIFY(m_dir.isValid());
}

void TestAccessibility::init() {
    g_CommandLineFiles.clear();
    g_ConfigSet.SetHidePreview(false);
    g_ConfigSet.SetSavedPath(m_dir.filePath(QStringLiteral("out")));
}

void TestAccessibility::cleanup() {
    g_ConfigSet.SetLanguage(kEnglish);
}

void TestAccessibility::everyControlNamed_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<WindowFactory>("make");
    const auto windows = testsupport::EveryWindow();
    for (const int language : {kEnglish, kFrench, kJapanese})
        for (const auto& [name, make] : windows)
            QTest::addRow("%s, %s", qPrintable(g_ConfigSet.GetLanguageFileName(language)), name)
                << language << make;
}

// Every control a user operates has a name a screen reader says, in the chosen language.
void TestAccessibility::everyControlNamed() {
    QFETCH(int, language);
    QFETCH(WindowFactory, make);
    QVERIFY(g_ConfigSet.SetLanguage(language));
    std::unique_ptr<QWidget> window = make();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QStringList unnamed = Unnamed(window.get());
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u'\n')));
}

// The controls that show a picture or a number are named by language texts, the two trim
// pickers apart, and a language switch renames them.
void TestAccessibility::namesFollowTheLanguage() {
    CKesraSoftwareDlg dlg;
    dlg.show();
    dlg.OnInitDialog();
    const QList<std::pair<int, const char*>> named = {
        {CKesraSoftwareDlg::IDC_PLAY, "@159"},          {CKesraSoftwareDlg::IDC_PAUSE, "@160"},
        {CKesraSoftwareDlg::IDC_STOP, "@161"},          {CKesraSoftwareDlg::IDC_SET_START, "@604"},
        {CKesraSoftwareDlg::IDC_SET_STOP, "@605"},      {CKesraSoftwareDlg::IDC_CONVERT_ALL, "@601"},
        {CKesraSoftwareDlg::IDC_CONVERT_SELECTED, "@602"},
        {CKesraSoftwareDlg::IDC_STOP_CONVERT, "@603"},  {CKesraSoftwareDlg::IDC_START_TIME, "@606"},
        {CKesraSoftwareDlg::IDC_STOP_TIME, "@607"},     {CKesraSoftwareDlg::IDC_SLIDER, "@608"},
        {CKesraSoftwareDlg::IDC_PROGRESS, "@609"},      {CKesraSoftwareDlg::IDC_TASK_LIST, "@610"},
        {CKesraSoftwareDlg::IDC_DEST_EDIT, "@30"},
    };
    QStringList english;
    for (const int language : {kEnglish, kFrench, kJapanese}) {
        dlg.ChangeLanguage(language);
        QCOMPARE(g_ConfigSet.GetLanguageIndex(), language);
        QStringList names;
        for (const auto& [id, key] : named) {
            const QString name = NameOf(dlg.GetDlgItem(id));
            QCOMPARE(name, LangText(QString::fromLatin1(key)));
            names << name;
        }
        QVERIFY(NameOf(StartTime(dlg)) != NameOf(StopTime(dlg)));
        // The folder button of the destination, read as a button with a name.
        QToolButton* folder = DestEdit(dlg)->findChild<QToolButton*>();
        QVERIFY(folder);
        QCOMPARE(NameOf(folder), LangText(QStringLiteral("@611")));
        if (language == kEnglish)
            english = names;
        else
            QVERIFY2(names != english, qPrintable(names.join(u'|')));
    }
}

// The list is a table of the seven shown columns (the task id's is not there), and the cell of
// a converting row reads its percentage while its bar shows.
void TestAccessibility::taskListAsTable() {
    CKesraSoftwareDlg dlg;
    dlg.show();
    dlg.OnInitDialog();
    CListCtrlEx* list = TaskList(dlg);
    for (int i = 0; i < 3; ++i) {
        auto task = std::make_shared<TaskRecord>();
        task->szInputPath = m_dir.filePath(QStringLiteral("clip%1.avi").arg(i));
        task->szInputExt = QStringLiteral("avi");
        const TaskId id = RawMap().Add(task);
        dlg.ShowTaskRow(id, false);
        dlg.CountTaskRow();
    }
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(list);
    QVERIFY(table && table->tableInterface());
    QAccessibleTableInterface* cells = table->tableInterface();
    QCOMPARE(cells->columnCount(), int(COL_ID));
    QCOMPARE(cells->rowCount(), 3);
    for (int c = 0; c < COL_ID; ++c)
        QCOMPARE(cells->columnDescription(c), list->horizontalHeaderItem(c)->text());
    // Walked child by child, as a screen reader does: no cell holds a task id.
    QSet<QString> ids;
    for (int row = 0; row < 3; ++row)
        ids << list->GetItemText(row, COL_ID);
    int seenCells = 0;
    for (int i = 0; i < table->childCount(); ++i) {
        QAccessibleInterface* child = table->child(i);
        QVERIFY(child);
        QCOMPARE(table->indexOfChild(child), i);
        if (child->role() != QAccessible::Cell)
            continue;
        ++seenCells;
        QVERIFY2(child->tableCellInterface()->columnIndex() < COL_ID, qPrintable(QString::number(i)));
        QVERIFY(!ids.contains(child->text(QAccessible::Name)));
    }
    QCOMPARE(seenCells, 3 * int(COL_ID));

    // Row 1 converts: its status cell reads the percentage, in the language.
    QAccessibleInterface* status = cells->cellAt(1, COL_STATUS);
    QVERIFY(status);
    list->m_nProgressItem = 1;
    list->m_nProgressPos = 0;
    list->m_bShowProgress = 1;
    list->UpdateProgress();
    QCOMPARE(status->text(QAccessible::Name), SubstituteText(LangText("@618"), {"0"}));
    list->m_nProgressPos = 42;
    list->UpdateProgress();
    QCOMPARE(status->text(QAccessible::Name), QStringLiteral("42 percent"));
    dlg.ChangeLanguage(kFrench);
    list->m_nProgressPos = 43;
    list->UpdateProgress();
    QCOMPARE(status->text(QAccessible::Name), QStringLiteral("43 pour cent"));
    // The painting is the bar's alone: the cell's own text stays empty.
    QCOMPARE(list->GetItemText(1, COL_STATUS), QString());
    list->m_bShowProgress = 0;
    list->HideProgress();
    QCOMPARE(status->text(QAccessible::Name), QString());
    // The row that converts next reads its own, and the last one nothing.
    list->m_nProgressItem = 2;
    list->m_nProgressPos = 7;
    list->m_bShowProgress = 1;
    list->UpdateProgress();
    QCOMPARE(cells->cellAt(2, COL_STATUS)->text(QAccessible::Name), QStringLiteral("7 pour cent"));
    QCOMPARE(status->text(QAccessible::Name), QString());
    list->m_bShowProgress = 0;
    list->HideProgress();

}

// The report says why the row failed: its description is the reason line, and Tab reaches
// the named output box, whose caret stands on that line.
void TestAccessibility::errorReportReason() {
    const QString reason = QStringLiteral("Unknown encoder 'libx999'");
    UserErrorInfo dlg;
    dlg.m_strOutput = QStringLiteral("Input #0, avi, from 'a.avi':\r\n") + reason +
                      QStringLiteral("\r\n\r\n");
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QAccessibleInterface* report = QAccessible::queryAccessibleInterface(&dlg);
    QCOMPARE(report->text(QAccessible::Name), LangText("@96"));
    QCOMPARE(report->text(QAccessible::Description), reason);
    QCOMPARE(QApplication::focusWidget(), dlg.m_btnEmailTo);
    QWidget* focus = dlg.m_btnEmailTo;
    for (int tab = 0; tab < 3 && focus != dlg.m_wndOutput; ++tab) {
        QTest::keyClick(focus, Qt::Key_Tab);
        focus = QApplication::focusWidget();
    }
    QCOMPARE(focus, static_cast<QWidget*>(dlg.m_wndOutput));
    QCOMPARE(NameOf(dlg.m_wndOutput), LangText("@614"));
    QCOMPARE(dlg.m_wndOutput->textCursor().block().text(), reason);
    // Tab goes on to the buttons again.
    QTest::keyClick(dlg.m_wndOutput, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), dlg.m_btnEmailTo);
}

// The end of a run is told as a notification, with the run's last message (a screen reader
// says a notification as it shows: tst_atspi).
void TestAccessibility::runEndIsTold() {
    const QString clip = m_dir.filePath(QStringLiteral("told.avi"));
    QVERIFY(testsupport::MakeClip(clip, 1));
    g_CommandLineFiles = {clip};
    const QString runMode = std::exchange(g_ConfigSet.m_strRunMode, "PRINT_CMD_NO_RUN");
    auto restore = qScopeGuard([&] { g_ConfigSet.m_strRunMode = runMode; });
    CKesraSoftwareDlg dlg;
    dlg.show();
    dlg.OnInitDialog();
    dlg.ChangeLanguage(kFrench);
    dlg.OnConvertAll();
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsConverting(), 30000);
    QList<QAccessibleInterface*> notices;
    for (QWidget* w : dlg.findChildren<QWidget*>()) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        if (iface && iface->role() == QAccessible::Notification)
            notices << iface;
    }
    QCOMPARE(notices.size(), 1);
    QAccessibleInterface* told = notices.first();
    QTRY_VERIFY(!told->state().invisible);
    QCOMPARE(told->text(QAccessible::Name), QStringLiteral("La conversion est terminée."));
    QCOMPARE(told->text(QAccessible::Description), dlg.GetPaneText(0));
    QVERIFY(!dlg.GetPaneText(0).isEmpty());
    dlg.OnClose();
}

// Files named on the command line that are not added are each named, with why, in one
// message; the others are added.
void TestAccessibility::commandLineFilesLeftOut() {
    const QString good = m_dir.filePath(QStringLiteral("good.avi"));
    const QString bare = m_dir.filePath(QStringLiteral("noextension"));
    const QString gone = m_dir.filePath(QStringLiteral("gone.avi"));
    const QString folder = m_dir.filePath(QStringLiteral("folder.avi"));
    QVERIFY(testsupport::WriteBytes(good, "x") && testsupport::WriteBytes(bare, "x"));
    QVERIFY(QDir().mkpath(folder));
    g_CommandLineFiles = {gone, good, bare, folder, good};
    testsupport::MessageRecorder recorder;
    CKesraSoftwareDlg dlg;
    dlg.show();
    dlg.OnInitDialog();
    QTRY_COMPARE(recorder.texts.size(), 1);
    QCOMPARE(recorder.texts.first(),
             LangText("@440") + QStringLiteral("\n\n") + gone + QStringLiteral(": ") +
                 LangText("@615") + u'\n' + bare + QStringLiteral(": ") + LangText("@616") +
                 u'\n' + folder + QStringLiteral(": ") + LangText("@617"));
    QCOMPARE(TaskList(dlg)->GetItemCount(), 1);
    QCOMPARE(TaskList(dlg)->GetItemText(0, COL_NAME), QStringLiteral("good.avi"));
    QTest::qWait(50);
    QCOMPARE(recorder.texts.size(), 1);
    dlg.OnClose();
}

// A language file the settings name that is gone: the window opens in English and says so,
// naming the file, with its texts in place.
void TestAccessibility::languageFileMissingAtStart() {
    const QString ini = g_ConfigSet.m_strIniPath;
    QVERIFY(platform::WritePrivateProfileString(QStringLiteral("SYSTEM"),
                                                QStringLiteral("DefauitLan"),
                                                QStringLiteral("Klingon.ini"), ini));
    QVERIFY(g_ConfigSet.SetIniMode(true));
    g_ConfigSet.Init();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Klingon.ini is missing"));
    SelectStartupLanguage(g_ConfigSet);
    QStringList addFileCaptions;
    platform::SetMessageBoxHandler([&](const QString& text, const QString&, int, int) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dlg = qobject_cast<CKesraSoftwareDlg*>(w))
                addFileCaptions << ToolButton(*dlg, CKesraSoftwareDlg::IDC_ADD_FILE)->text();
        addFileCaptions << text;
        return int(platform::IDOK);
    });
    auto restore = qScopeGuard([&] {
        platform::SetMessageBoxHandler(nullptr);
        g_ConfigSet.SetIniMode(false);
        g_ConfigSet.SetLanguage(kEnglish);
    });
    CKesraSoftwareDlg dlg;
    dlg.show();
    dlg.OnInitDialog();
    QCOMPARE(addFileCaptions.size(), 2);
    QCOMPARE(addFileCaptions.at(0), LangText("@21"));
    const QString text = addFileCaptions.at(1);
    QVERIFY2(text.startsWith(LangText("@600").section(QStringLiteral("%s"), 0, 0)), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Lang/Klingon.ini is missing")), qPrintable(text));
    QCOMPARE(dlg.MenuBar()->actions().first()->text(), LangText("@119"));
    // A language the user then picks, whose file is there, ends it: no window tells it again.
    dlg.ChangeLanguage(kFrench);
    QCOMPARE(g_ConfigSet.GetLanguageProblem(), QString());
    dlg.OnClose();
}

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
