#pragma once
// The part of a look that a palette cannot say: gradient menu and status bars, flat tool
// buttons that light up under the mouse, gradient list headers; and in every look the keyboard
// focus and the default button marked plainly enough to be seen on the look's colours. Drawn
// by a proxy over the look's base style rather than an application style sheet, which would route
// every widget through the slower style-sheet style.
#include <QColor>
#include <QProxyStyle>

class QStyleOptionMenuItem;
class QStyleOptionToolButton;

class QPainter;
class QRect;

namespace platform {

// The width of the solid focus ring of edits, boxes, the slider and a grid's current row.
constexpr int kFocusRingWidth = 2;

// A solid frame of `width` pixels just inside `r`.
void SolidFrame(QPainter* p, const QRect& r, int width, const QColor& colour);

struct LookColours {
    QColor barTop; // menu bar and status bar gradient
    QColor barBottom;
    QColor text;  // bar and header text
    QColor hover; // flat buttons and menu bar items under the mouse
    QColor hoverText;
    QColor hoverBorder;
    QColor pressed; // a flat button held down
    QColor pressedText;
    QColor headerTop; // list column headers
    QColor headerBottom;
    QColor line; // header and status bar separators
};

class LookStyle : public QProxyStyle {
    Q_OBJECT
public:
    // Takes over baseStyle. Without colours (the classic look) everything but the focus and
    // default marks and Space in menus is the base style's own drawing and behaviour.
    LookStyle(QStyle* baseStyle, const LookColours* colours);

    bool HasColours() const { return m_bColours; }
    const LookColours& Colours() const { return m_colours; }

    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                       const QWidget* w = nullptr) const override;
    void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p,
                     const QWidget* w = nullptr) const override;
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* opt = nullptr,
                    const QWidget* w = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* opt = nullptr, const QWidget* w = nullptr,
                  QStyleHintReturn* ret = nullptr) const override;
    QSize sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& size,
                           const QWidget* w) const override;
    QRect subElementRect(SubElement se, const QStyleOption* opt, const QWidget* w) const override;

private:
    void DrawToolPanel(const QStyleOption* opt, QPainter* p) const;
    void DrawToolButton(const QStyleOptionToolButton* opt, QPainter* p, const QWidget* w) const;
    // The keyboard focus on a tool button, in every look.
    void DrawToolFocus(const QStyleOption* opt, QPainter* p) const;
    // A line edit's side button (the folder button) that has the focus.
    void DrawSideButtonFocus(const QWidget* edit, const QStyleOption* opt, QPainter* p) const;
    void DrawMenuBarItem(const QStyleOptionMenuItem* opt, QPainter* p, const QWidget* w) const;
    void FillBar(const QRect& area, const QWidget* w, QPainter* p) const;

    LookColours m_colours;
    bool m_bColours;
};

} // namespace platform
