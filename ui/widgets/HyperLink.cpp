#include "ui/widgets/HyperLink.h"

#include "platform/Shell.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>

CHyperLink::CHyperLink(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText); // a target is never markup
    setText(text);
    m_strTarget = text;
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(m_strTarget);
    UpdateLook();
}

void CHyperLink::SetTarget(const QString& target) {
    m_strTarget = target.isEmpty() ? text() : target;
    if (text().isEmpty())
        setText(m_strTarget);
    setToolTip(m_strTarget);
    adjustSize();
}

void CHyperLink::SetUnderlineMode(int mode) {
    if (mode == m_nUnderlineMode)
        return;
    m_nUnderlineMode = mode;
    UpdateLook();
}

bool CHyperLink::OpenLink(const QString& target) {
    return platform::Shell::OpenUrl(target);
}

void CHyperLink::OnLinkClicked() {
    m_bHovering = false;
    m_bOpened = OpenLink(m_strTarget);
    UpdateLook();
    emit linkClicked(m_bOpened);
}

QColor CHyperLink::CurrentColor() const {
    if (m_bHovering)
        return m_clrHover;
    return m_bOpened ? m_clrVisited : m_clrNormal;
}

void CHyperLink::UpdateLook() {
    QFont f = font();
    f.setUnderline(m_nUnderlineMode == 1 || (m_nUnderlineMode == -1 && m_bHovering));
    setFont(f);
    // A style sheet of its own, so the looks' sheets cannot recolour the link.
    setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }")
                      .arg(CurrentColor().name()));
    update();
}

void CHyperLink::enterEvent(QEnterEvent* event) {
    m_bHovering = true;
    UpdateLook();
    QLabel::enterEvent(event);
}

void CHyperLink::leaveEvent(QEvent* event) {
    m_bHovering = false;
    UpdateLook();
    QLabel::leaveEvent(event);
}

void CHyperLink::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        OnLinkClicked();
        event->accept();
        return;
    }
    QLabel::mouseReleaseEvent(event);
}

void CHyperLink::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnLinkClicked();
        event->accept();
        return;
    default:
        QLabel::keyPressEvent(event);
    }
}
