#pragma once
// The item texts of a combo box, in order: what the engine's name rules search.
#include <QComboBox>
#include <QStringList>

inline QStringList ComboTexts(const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}
