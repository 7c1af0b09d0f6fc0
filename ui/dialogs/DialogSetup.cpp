#include "ui/dialogs/DialogSetup.h"

#include <QFontMetrics>
#include <QLayout>
#include <algorithm>

DialogUnits UnitsOf(const QFont& font) {
    const QFontMetrics fm(font);
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return {std::max(1, (fm.horizontalAdvance(alphabet) / 26 + 1) / 2), std::max(1, fm.height())};
}

void BeginDialog(QDialog* dialog, const QString& caption) {
    dialog->setObjectName(QString::fromLatin1(dialog->metaObject()->className()));
    dialog->setWindowTitle(caption);
}

DialogUnits BeginTemplateDialog(QDialog* dialog, const QString& caption) {
    BeginDialog(dialog, caption);
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    QFont f = dialog->font();
    f.setPointSize(9);
    dialog->setFont(f);
    return UnitsOf(f);
}

void FixTemplateSize(QDialog* dialog, int cx, int cy) {
    const DialogUnits du = UnitsOf(dialog->font());
    QSize size(du.X(cx), du.Y(cy));
    if (QLayout* layout = dialog->layout())
        size = size.expandedTo(layout->totalMinimumSize());
    dialog->setFixedSize(size);
}

void SizeFromTemplate(QWidget* control, const DialogUnits& du, int cx, int cy) {
    control->setMinimumWidth(du.X(cx));
    control->setFixedHeight(du.Y(cy));
}

QWidget* FindControl(const QWidget* dialog, int id) {
    return dialog->findChild<QWidget*>(QString::number(id));
}
