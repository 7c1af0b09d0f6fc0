#pragma once
// How every dialog is built. Controls are placed by Qt layouts. A dialog made after a fixed
// template gets the template's 9-point font and a frame without resizing, and takes its size,
// margins and control sizes from the template's dialog units in that font. A control with a
// control id is named by the id in decimal; GetDlgItem and the tests find it by that name.
#include <QDialog>
#include <QFont>
#include <QString>
#include <QWidget>

struct DialogUnits {
    int baseX;
    int baseY;
    int X(int units) const { return units * baseX / 4; }
    int Y(int units) const { return units * baseY / 8; }
};

DialogUnits UnitsOf(const QFont& font);

// Every dialog: named after its class, with its caption (replaced by the language text later).
void BeginDialog(QDialog* dialog, const QString& caption);
// A dialog of a fixed template: also the template's font and a frame with caption, system menu
// and close box. Returns the units its sizes are given in.
DialogUnits BeginTemplateDialog(QDialog* dialog, const QString& caption);
// The template's size, or more where the current language's captions need it. Called once the
// texts are set.
void FixTemplateSize(QDialog* dialog, int cx, int cy);
// A control of a template: at least cx units wide, cy units high.
void SizeFromTemplate(QWidget* control, const DialogUnits& du, int cx, int cy);

template <typename T> T* NameControl(T* control, int id) {
    control->setObjectName(QString::number(id));
    return control;
}
// The control of an id anywhere inside the dialog, null for an unknown id.
QWidget* FindControl(const QWidget* dialog, int id);
