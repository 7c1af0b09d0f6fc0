#pragma once
// A notice for screen readers alone: a widget of no size whose accessible role is a
// notification. Each Tell shows it anew with its text, and a screen reader says a
// notification when it shows (Qt 6.4 has no announcement of its own). Nothing is drawn.
#include <QString>
#include <QWidget>

class AccessibleNotice : public QWidget {
    Q_OBJECT
public:
    explicit AccessibleNotice(QWidget* parent);
    // text is what is said first, detail after it.
    void Tell(const QString& text, const QString& detail = QString());
};
