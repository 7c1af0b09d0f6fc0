// The window as a screen reader reads it over AT-SPI, the desktop's accessibility bus: this
// process shows the window on a real X server, and reads it back through the bus as a screen
// reader does (a D-Bus session and an accessibility bus of the test's own, gone with it). Names
// of the controls in three languages, the task list's table and a converting row's cell, the
// focus moving over the cells, the error report's reason and the end of a run.
#include "MainWindowControls.h"
#include "ProgramSupport.h"
#include "TaskStoreAccess.h"
#include "app/TextHelpers.h"
#include "engine/TaskStore.h"
#include "ui/dialogs/UserErrorInfo.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"

#include <QApplication>
#include <QDir>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kTable = QStringLiteral("org.a11y.atspi.Table");
constexpr uint kRelationLabelledBy = 2;
constexpr int kStateShowing = 25;

// An object on the accessibility bus.
struct Ref {
    QString service;
    QString path;
    bool operator==(const Ref&) const = default;
};

Ref ReadRef(const QDBusArgument& arg) {
    Ref ref;
    QDBusObjectPath path;
    arg.beginStructure();
    arg >> ref.service >> path;
    arg.endStructure();
    ref.path = path.path();
    return ref;
}

// What an AT-SPI event said: its kind ("focused", "showing"), its first detail, its object.
struct Event {
    QString member;
    QString kind;
    int detail = 0;
    Ref source;
};

} // namespace

// Collects the events of the accessibility bus.
class EventSink : public QObject {
    Q_OBJECT
public:
    QList<Event> events;
public slots:
    void Seen(const QDBusMessage& message) {
        const QVariantList args = message.arguments();
        events << Event{message.member(), args.value(0).toString(), args.value(1).toInt(),
                        Ref{message.service(), message.path()}};
    }
};

class TestAtSpi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void controlsNamed_data();
    void controlsNamed();
    void taskListTable();
    void focusNamesTheCell();
    void errorReportReason();
    void runEndTold();

private:
    // A call to the bus, answered while this process goes on serving the bus itself.
    QDBusMessage Call(const Ref& to, const QString& interface, const QString& method,
                      const QVariantList& args = {});
    QVariant Property(const Ref& to, const QString& interface, const QString& name);
    QList<Ref> Children(const Ref& of);
    QString Role(const Ref& of) { return Call(of, kAccessible, "GetRoleName").arguments().value(0).toString(); }
    QString Name(const Ref& of) { return Property(of, kAccessible, "Name").toString(); }
    QString Description(const Ref& of) { return Property(of, kAccessible, "Description").toString(); }
    bool Showing(const Ref& of);
    bool LabelledBy(const Ref& of);
    // The first object under root, depth first, with this role and name (any name when empty).
    std::optional<Ref> Find(const Ref& root, const QString& role, const QString& name = {});
    // This process's application on the bus, and the window's frame in it.
    Ref Application();
    Ref Window(const QString& title);
    void Register(const QString& event);

    QTemporaryDir m_dir;
    QDBusConnection m_bus{QString()};
    EventSink m_sink;
    std::unique_ptr<CKesraSoftwareDlg> m_dlg;
};

QDBusMessage TestAtSpi::Call(const Ref& to, const QString& interface, const QString& method,
                             const QVariantList& args) {
    QDBusMessage message = QDBusMessage::createMethodCall(to.service, to.path, interface, method);
    message.setArguments(args);
    QDBusPendingCall pending = m_bus.asyncCall(message, 10000);
    // The call times out on its own: its reply is then an error.
    while (!pending.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return pending.reply();
}

QVariant TestAtSpi::Property(const Ref& to, const QString& interface, const QString& name) {
    const QDBusMessage reply = Call(to, QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {interface, name});
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

QList<Ref> TestAtSpi::Children(const Ref& of) {
    QList<Ref> children;
    const QDBusMessage reply = Call(of, kAccessible, QStringLiteral("GetChildren"));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return children;
    const QDBusArgument arg = reply.arguments().value(0).value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd())
        children << ReadRef(arg);
    arg.endArray();
    return children;
}

bool TestAtSpi::Showing(const Ref& of) {
    const QDBusArgument arg =
        Call(of, kAccessible, QStringLiteral("GetState")).arguments().value(0).value<QDBusArgument>();
    QList<uint> words;
    arg >> words;
    return words.size() == 2 && (words[0] >> kStateShowing) & 1;
}

bool TestAtSpi::LabelledBy(const Ref& of) {
    const QDBusArgument arg = Call(of, kAccessible, QStringLiteral("GetRelationSet"))
                                  .arguments()
                                  .value(0)
                                  .value<QDBusArgument>();
    bool labelled = false;
    arg.beginArray();
    while (!arg.atEnd()) {
        uint type = 0;
        arg.beginStructure();
        arg >> type;
        arg.beginArray();
        while (!arg.atEnd())
            ReadRef(arg);
        arg.endArray();
        arg.endStructure();
        labelled = labelled || type == kRelationLabelledBy;
    }
    arg.endArray();
    return labelled;
}

std::optional<Ref> TestAtSpi::Find(const Ref& root, const QString& role, const QString& name) {
    for (const Ref& child : Children(root)) {
        if (Role(child) == role && (name.isEmpty() || Name(child) == name))
            return child;
        if (Role(child) == QLatin1String("table"))
            continue;
        if (auto found = Find(child, role, name))
            return found;
    }
    return std::nullopt;
}

Ref TestAtSpi::Application() {
    const Ref root{QStringLiteral("org.a11y.atspi.Registry"),
                   QStringLiteral("/org/a11y/atspi/accessible/root")};
    for (const Ref& app : Children(root))
        if (Name(app) == QCoreApplication::applicationName())
            return app;
    return {};
}

Ref TestAtSpi::Window(const QString& title) {
    for (const Ref& w : Children(Application()))
        if (Name(w) == title)
            return w;
    return {};
}

void TestAtSpi::Register(const QString& event) {
    Call({QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry")},
         QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"), {event});
}

void TestAtSpi::initTestCase() {
    testsupport::StartProgramInEnglish();
    QVERIFY(m_dir.isValid());
    QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "needs an X server");
    // Asking for the accessibility bus starts it; Qt's bridge sees it come and joins it.
    QDBusConnection session = QDBusConnection::sessionBus();
    QVERIFY2(session.isConnected(), "no D-Bus session");
    QDBusPendingCall address = session.asyncCall(QDBusMessage::createMethodCall(
        "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
    QVERIFY(QTest::qWaitFor([&] { return address.isFinished(); }, 20000));
    QVERIFY2(!address.isError(), qPrintable(address.error().message()));
    m_bus = QDBusConnection::connectToBus(address.reply().arguments().value(0).toString(),
                                          QStringLiteral("reader"));
    QVERIFY(m_bus.isConnected());
    QVERIFY(m_bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                          QString(), &m_sink, SLOT(Seen(QDBusMessage))));
    Register(QStringLiteral("object:state-changed:focused"));
    Register(QStringLiteral("object:state-changed:showing"));

    g_CommandLineFiles.clear();
    g_ConfigSet.SetSavedPath(m_dir.filePath(QStringLiteral("out")));
    m_dlg = std::make_unique<CKesraSoftwareDlg>();
    m_dlg->show();
    m_dlg->OnInitDialog();
    QVERIFY(QTest::qWaitForWindowExposed(m_dlg.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!Window(g_strWindowTitle).path.isEmpty(), 20000);
}

void TestAtSpi::cleanupTestCase() {
    m_dlg.reset();
    g_ConfigSet.SetLanguage(0);
    QDBusConnection::disconnectFromBus(QStringLiteral("reader"));
}

void TestAtSpi::init() {
    m_dlg->ChangeLanguage(0);
}

void TestAtSpi::controlsNamed_data() {
    QTest::addColumn<int>("language");
    QTest::newRow("English") << 0;
    QTest::newRow("French") << 4;
    QTest::newRow("Japanese") << 2;
}

// Every control shown that a user operates has a name, or a label that names it, in the
// window's language; the two trim pickers apart.
void TestAtSpi::controlsNamed() {
    QFETCH(int, language);
    m_dlg->ChangeLanguage(language);
    const Ref window = Window(g_strWindowTitle);
    QVERIFY(!window.path.isEmpty());
    static const QStringList operated = {"push button", "combo box", "text",  "spin box",
                                         "slider",      "progress bar", "table", "check box",
                                         "radio button", "tree",      "list"};
    QStringList unnamed;
    QHash<QString, QStringList> named; // role -> names
    QList<Ref> pending = Children(window);
    while (!pending.isEmpty()) {
        const Ref node = pending.takeFirst();
        if (!Showing(node))
            continue;
        const QString role = Role(node);
        if (operated.contains(role)) {
            const QString name = Name(node);
            if (name.trimmed().isEmpty() && !LabelledBy(node))
                unnamed << role;
            named[role] << name;
        }
        if (role != QLatin1String("table") && role != QLatin1String("menu bar"))
            pending << Children(node);
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u',')));
    for (const char* key : {"@159", "@160", "@161", "@601", "@602", "@603", "@604", "@605", "@611"})
        QVERIFY2(named["push button"].contains(LangText(key)), key);
    QCOMPARE(named["spin box"], (QStringList{LangText("@606"), LangText("@607")}));
    QCOMPARE(named["slider"], QStringList{LangText("@608")});
    QCOMPARE(named["progress bar"], QStringList{LangText("@609")});
    QCOMPARE(named["table"], QStringList{LangText("@610")});
    QVERIFY(named["text"].contains(LangText("@30"))); // the destination, by its label
}

// The task list is a table of its seven shown columns; no cell holds a task id, and the cell
// of a converting row reads its percentage.
void TestAtSpi::taskListTable() {
    CListCtrlEx* list = TaskList(*m_dlg);
    QStringList ids;
    for (int i = 0; i < 3; ++i) {
        auto task = std::make_shared<TaskRecord>();
        task->szInputPath = m_dir.filePath(QStringLiteral("table%1.avi").arg(i));
        task->szInputExt = QStringLiteral("avi");
        const TaskId id = RawMap().Add(task);
        m_dlg->ShowTaskRow(id, false);
        m_dlg->CountTaskRow();
        ids << QString::number(id);
    }
    const std::optional<Ref> table = Find(Window(g_strWindowTitle), "table");
    QVERIFY(table);
    QCOMPARE(Property(*table, kTable, "NColumns").toInt(), int(COL_ID));
    QTRY_COMPARE(Property(*table, kTable, "NRows").toInt(), 3);
    for (int c = 0; c < COL_ID; ++c)
        QCOMPARE(Call(*table, kTable, "GetColumnDescription", {c}).arguments().value(0).toString(),
                 list->horizontalHeaderItem(c)->text());
    int cells = 0;
    for (const Ref& child : Children(*table)) {
        if (Role(child) != QLatin1String("cell"))
            continue;
        ++cells;
        QVERIFY2(!ids.contains(Name(child)), qPrintable(Name(child)));
    }
    QCOMPARE(cells, 3 * int(COL_ID));

    const QDBusMessage at = Call(*table, kTable, "GetAccessibleAt", {1, int(COL_STATUS)});
    const Ref status = ReadRef(at.arguments().value(0).value<QDBusArgument>());
    QCOMPARE(Name(status), QString());
    list->m_nProgressItem = 1;
    list->m_nProgressPos = 42;
    list->m_bShowProgress = 1;
    list->UpdateProgress();
    QCOMPARE(Name(status), SubstituteText(LangText("@618"), {"42"}));
    list->m_bShowProgress = 0;
    list->HideProgress();
    QCOMPARE(Name(status), QString());
    while (list->GetItemCount() > 0)
        list->DeleteItem(0);
}

// Moving the current cell tells the screen reader which cell has the focus (not its neighbour
// in a count that includes the hidden id column).
void TestAtSpi::focusNamesTheCell() {
    for (int i = 0; i < 3; ++i) {
        auto task = std::make_shared<TaskRecord>();
        task->szInputPath = m_dir.filePath(QStringLiteral("focus%1.avi").arg(i));
        task->szInputExt = QStringLiteral("avi");
        m_dlg->ShowTaskRow(RawMap().Add(task), false);
    }
    CListCtrlEx* list = TaskList(*m_dlg);
    m_dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
    list->setFocus();
    QTRY_VERIFY(list->hasFocus());
    for (const auto& [row, column] : {std::pair{2, int(COL_NAME)}, {1, int(COL_FOLDER)}}) {
        m_sink.events.clear();
        list->setCurrentCell(row, column);
        const QString expected = list->GetItemText(row, column);
        QVERIFY(!expected.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const Event& e : std::as_const(m_sink.events))
                    if (e.kind == QLatin1String("focused") && e.detail == 1 &&
                        Name(e.source) == expected)
                        return true;
                return false;
            }(),
            10000);
    }
    while (list->GetItemCount() > 0)
        list->DeleteItem(0);
}

// The error report's description is why the row failed, and its output box has a name.
void TestAtSpi::errorReportReason() {
    m_dlg->ChangeLanguage(4);
    UserErrorInfo report;
    report.m_strOutput = QStringLiteral("Input #0, avi:\r\nUnknown encoder 'libx999'\r\n");
    report.show();
    QVERIFY(QTest::qWaitForWindowExposed(&report));
    Ref dialog;
    QTRY_VERIFY_WITH_TIMEOUT(!(dialog = Window(LangText("@96"))).path.isEmpty(), 10000);
    QCOMPARE(Role(dialog), QStringLiteral("dialog"));
    QCOMPARE(Description(dialog), QStringLiteral("Unknown encoder 'libx999'"));
    QVERIFY(Find(dialog, "text", LangText("@614")));
}

// The end of a run is told: a notification with the ending text shows.
void TestAtSpi::runEndTold() {
    const QString clip = m_dir.filePath(QStringLiteral("told.avi"));
    QVERIFY(testsupport::MakeClip(clip, 1));
    const QString runMode = std::exchange(g_ConfigSet.m_strRunMode, "PRINT_CMD_NO_RUN");
    auto restore = qScopeGuard([&] { g_ConfigSet.m_strRunMode = runMode; });
    m_dlg->ChangeLanguage(2);
    m_dlg->AddFiles({clip});
    m_sink.events.clear();
    m_dlg->OnConvertAll();
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->IsConverting(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (const Event& e : std::as_const(m_sink.events))
                if (e.kind == QLatin1String("showing") && e.detail == 1 &&
                    Role(e.source) == QLatin1String("notification"))
                    return Name(e.source) == LangText("@619") &&
                           Description(e.source) == m_dlg->GetPaneText(0);
            return false;
        }(),
        10000);
}

namespace {

// The children of this process (also those orphaned below it, which it adopts), from /proc.
QList<pid_t> Children() {
    QList<pid_t> children;
    const pid_t self = getpid();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        // "pid (name) state ppid ..."
        const QByteArray stat = testsupport::ReadBytes(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.mid(stat.lastIndexOf(')') + 2).split(' ').value(1).toInt() == self)
            children << pid;
    }
    return children;
}

// Runs the tests in a child on a D-Bus session of its own (dbus-run-session), and takes in
// what the session leaves behind as it ends (the accessibility bus and its registry): each is
// waited for, and ended if it outlives the session by long.
int RunOnOwnSession(char** argv) {
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t session = fork();
    if (session < 0)
        return 1;
    if (session == 0) {
        qputenv("KESRA_ATSPI_SESSION", "1");
        std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
        for (char** a = argv; *a; ++a)
            args.push_back(*a);
        args.push_back(nullptr);
        execvp("dbus-run-session", args.data());
        perror("dbus-run-session");
        _exit(127);
    }
    int status = 0;
    while (waitpid(session, &status, 0) < 0 && errno == EINTR) {
    }
    for (int tries = 0; tries < 100; ++tries) {
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        const QList<pid_t> left = Children();
        if (left.isEmpty())
            break;
        for (pid_t pid : left)
            kill(pid, tries < 50 ? SIGTERM : SIGKILL);
        usleep(100 * 1000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("KESRA_ATSPI_SESSION"))
        return RunOnOwnSession(argv);
    // Qt's bridge serves the bus whether or not a screen reader said it listens.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    TestAtSpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_atspi.moc"
