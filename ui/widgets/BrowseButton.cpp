#include "ui/widgets/BrowseButton.h"

#include <QAction>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

QAction* AddBrowseButton(QLineEdit* edit) {
    QAction* action = edit->addAction(edit->style()->standardIcon(QStyle::SP_DirOpenIcon),
                                      QLineEdit::TrailingPosition);
    if (QToolButton* button = BrowseButtonOf(edit)) {
        button->setFocusPolicy(Qt::TabFocus);
        QWidget::setTabOrder(edit, button);
    }
    return action;
}

QToolButton* BrowseButtonOf(const QLineEdit* edit) {
    // The edit shows each of its actions as a tool button of its own.
    return edit->findChild<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
}
