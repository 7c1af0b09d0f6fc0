// Every caption of every dialog (buttons, labels, check boxes, radio buttons, group boxes) is
// shown whole in every language: the text's width in the widget's font against the room the
// widget gives it, and no caption cut by the edge of its parent or covered by another.
#include "ProgramSupport.h"
#include "ShownWindows.h"
#include "platform/gui/Looks.h"
#include "ui/widgets/TaskColumns.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStyleOptionHeader>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

QString Plain(QString text) {
    // "&" marks a mnemonic and takes no room; "&&" is one "&".
    return text.replace(QStringLiteral("&&"), QStringLiteral("\x01"))
        .remove(u'&')
        .replace(u'\x01', u'&');
}

int TextWidth(const QWidget* w, const QString& text) {
    return w->fontMetrics().horizontalAdvance(Plain(text));
}

QString Name(const QWidget* w, const QString& text) {
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), text);
}

// The room a caption has and the width it needs; empty when it fits.
QString CutCaption(QWidget* w) {
    QStyle* style = w->style();
    auto report = [&](const QString& text, int need, int room) -> QString {
        return need <= room ? QString()
                            : QStringLiteral("%1 needs %2 px, has %3")
                                  .arg(Name(w, text))
                                  .arg(need)
                                  .arg(room);
    };
    if (auto* tool = qobject_cast<QToolButton*>(w)) {
        if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly || tool->text().isEmpty())
            return {};
        return report(tool->text(), TextWidth(w, tool->text()), tool->width() - 4);
    }
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (b->text().isEmpty())
            return {};
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<QRadioButton*>(b))
            contents = QStyle::SE_RadioButtonContents;
        else if (qobject_cast<QCheckBox*>(b))
            contents = QStyle::SE_CheckBoxContents;
        else if (auto* push = qobject_cast<QPushButton*>(b); push && push->isDefault())
            opt.features |= QStyleOptionButton::DefaultButton;
        int room = style->subElementRect(contents, &opt, b).width();
        if (!b->icon().isNull() && contents == QStyle::SE_PushButtonContents)
            room -= b->iconSize().width() + 4;
        return report(b->text(), TextWidth(w, b->text()), room);
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        if (label->text().isEmpty() || !label->pixmap().isNull())
            return {};
        if (label->wordWrap()) {
            // Every line on the label, and no word wider than it.
            if (const QString c =
                    report(label->text(), label->minimumSizeHint().width(), label->width());
                !c.isEmpty())
                return c;
            return report(label->text() + QStringLiteral(" (height)"),
                          label->heightForWidth(label->width()), label->height());
        }
        return report(label->text(), label->sizeHint().width(), label->width());
    }
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        if (box->title().isEmpty())
            return {};
        QStyleOptionGroupBox opt;
        opt.initFrom(box);
        opt.text = box->title();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        opt.textAlignment = box->alignment();
        const QRect label =
            style->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
        // The title keeps the indent it has on the left from the right edge too.
        return report(box->title(), TextWidth(w, box->title()),
                      box->width() - 2 * std::max(0, label.left()));
    }
    return {};
}

bool IsCaption(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
           qobject_cast<const QGroupBox*>(w);
}

// Captions shown in `top` that are cut: too narrow, past their parent's edge, or overlapping
// another caption beside them.
QStringList CutCaptions(QWidget* top) {
    QStringList cut;
    QList<QWidget*> shown;
    for (QWidget* w : top->findChildren<QWidget*>()) {
        if (!IsCaption(w) || !w->isVisibleTo(top) || w->window() != top)
            continue;
        // Inside the parts of the property grid and the like: not a caption of the dialog.
        if (w->parentWidget() != top && !qobject_cast<QGroupBox*>(w->parentWidget()) &&
            w->parentWidget()->parentWidget() != top)
            continue;
        shown << w;
        if (const QString c = CutCaption(w); !c.isEmpty())
            cut << c;
        if (!w->parentWidget()->rect().contains(w->geometry()))
            cut << QStringLiteral("%1 runs past the edge of its parent")
                       .arg(Name(w, w->objectName()));
    }
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j) {
            QWidget* a = shown[i];
            QWidget* b = shown[j];
            if (a->parentWidget() != b->parentWidget() || qobject_cast<QGroupBox*>(a) ||
                qobject_cast<QGroupBox*>(b))
                continue;
            if (a->geometry().intersects(b->geometry()))
                cut << QStringLiteral("%1 and %2 overlap")
                           .arg(Name(a, a->objectName()), Name(b, b->objectName()));
        }
    return cut;
}

// Headings of a list's header cut by their column: the label's room as the style draws it,
// in the header's font, against the text's width.
QStringList CutHeadings(const QTableWidget* list) {
    const QHeaderView* header = list->horizontalHeader();
    QStringList cut;
    for (int c = 0; c < list->columnCount(); ++c) {
        const QTableWidgetItem* item = list->horizontalHeaderItem(c);
        if (list->isColumnHidden(c) || !item || item->text().isEmpty())
            continue;
        QStyleOptionHeader opt;
        opt.initFrom(header);
        opt.orientation = Qt::Horizontal;
        opt.section = c;
        opt.text = item->text();
        opt.rect = QRect(0, 0, header->sectionSize(c), header->height());
        const int room =
            header->style()->subElementRect(QStyle::SE_HeaderLabel, &opt, header).width();
        const int need = header->fontMetrics().horizontalAdvance(item->text());
        if (need > room)
            cut << QStringLiteral("column %1 \"%2\" needs %3 px, has %4")
                       .arg(c)
                       .arg(item->text())
                       .arg(need)
                       .arg(room);
    }
    return cut;
}

using testsupport::WindowFactory;

} // namespace

class TestCaptions : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void captionsFit_data();
    void captionsFit();
    void taskListHeadingsFit_data();
    void taskListHeadingsFit();
};

void TestCaptions::initTestCase() {
    testsupport::StartProgramInEnglish();
    g_CommandLineFiles.clear();
}

void TestCaptions::cleanupTestCase() {
    g_ConfigSet.SetLanguage(0);
}

void TestCaptions::captionsFit_data() {
    QTest::addColumn<int>("look");
    QTest::addColumn<int>("language");
    QTest::addColumn<WindowFactory>("make");
    const auto dialogs = testsupport::EveryWindow();
    // The looks are drawn by two styles: the classic look's and every other's.
    for (const int look : {int(platform::kDefaultLook), int(platform::kLookOffice2000)})
        for (int language = 0; language < 7; ++language) {
            const QString file = g_ConfigSet.GetLanguageFileName(language);
            for (const auto& [name, make] : dialogs)
                QTest::addRow("%s, %s, %s", qPrintable(platform::LookName(look)), qPrintable(file),
                              name)
                    << look << language << make;
        }
}

void TestCaptions::captionsFit() {
    QFETCH(int, look);
    QFETCH(int, language);
    QFETCH(WindowFactory, make);
    if (platform::CurrentLook() != look)
        QVERIFY(platform::ApplyLook(look));
    QVERIFY(g_ConfigSet.SetLanguage(language));
    std::unique_ptr<QWidget> dialog = make();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QStringList cut = CutCaptions(dialog.get());
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("\n"))));
}

void TestCaptions::taskListHeadingsFit_data() {
    QTest::addColumn<int>("look");
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("live"); // switched to from English while the window is open
    for (const int look : {int(platform::kDefaultLook), int(platform::kLookOffice2000)})
        for (int language = 0; language < 7; ++language)
            for (const bool live : {false, true})
                QTest::addRow("%s, %s, %s", qPrintable(platform::LookName(look)),
                              qPrintable(g_ConfigSet.GetLanguageFileName(language)),
                              live ? "switched to" : "at start")
                    << look << language << live;
}

// The task list's column headings show whole in every language, at start and after a switch;
// a column the user widened keeps its width.
void TestCaptions::taskListHeadingsFit() {
    QFETCH(int, look);
    QFETCH(int, language);
    QFETCH(bool, live);
    if (platform::CurrentLook() != look)
        QVERIFY(platform::ApplyLook(look));
    QVERIFY(g_ConfigSet.SetLanguage(live ? 0 : language));
    CKesraSoftwareDlg dlg;
    dlg.show();
    dlg.OnInitDialog();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    auto* list = qobject_cast<QTableWidget*>(dlg.GetDlgItem(CKesraSoftwareDlg::IDC_TASK_LIST));
    QVERIFY(list);
    const int widened = 400;
    if (live) {
        list->horizontalHeader()->resizeSection(COL_PROFILE, widened);
        dlg.ChangeLanguage(language);
        QCOMPARE(g_ConfigSet.GetLanguageIndex(), language);
        QCOMPARE(list->columnWidth(COL_PROFILE), widened);
    }
    const QStringList cut = CutHeadings(list);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("\n"))));
}

QTEST_MAIN(TestCaptions)
#include "tst_captions.moc"
