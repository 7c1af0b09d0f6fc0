#pragma once
// A text that behaves like a web link: blue until opened, purple afterwards, red while the
// pointer is over it, underlined as its mode says, a hand cursor and the target as tooltip.
// A click (or Space/Enter when it has the focus) opens the target through platform::Shell.
#include <QColor>
#include <QLabel>
#include <QString>

class CHyperLink : public QLabel {
    Q_OBJECT
public:
    // The text is also the target until SetTarget says otherwise.
    explicit CHyperLink(const QString& text = QString(), QWidget* parent = nullptr);

    // What a click opens; an empty text leaves the control's text as the target. A control
    // without text shows its target.
    void SetTarget(const QString& target);
    QString GetTarget() const { return m_strTarget; }

    // -1 underlined while hovering, 0 never, 1 always.
    void SetUnderlineMode(int mode);

    // Opens a target; true when it was handed to the desktop.
    static bool OpenLink(const QString& target);

    // What a click does: opens the target and remembers whether that worked.
    void OnLinkClicked();

    bool IsHovering() const { return m_bHovering; }
    bool IsOpened() const { return m_bOpened; }
    // The text colour the control shows now.
    QColor CurrentColor() const;

    const QColor m_clrNormal{0, 0, 238};
    const QColor m_clrVisited{85, 26, 139};
    const QColor m_clrHover{255, 0, 0};

signals:
    // After every click, with whether the target was handed over.
    void linkClicked(bool opened);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UpdateLook();

    bool m_bHovering = false;
    bool m_bOpened = false;
    int m_nUnderlineMode = -1;
    QString m_strTarget;
};
