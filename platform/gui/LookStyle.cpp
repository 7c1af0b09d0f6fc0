#include "platform/gui/LookStyle.h"

#include "platform/gui/Contrast.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOption>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>
#include <algorithm>

namespace platform {
namespace {

// Room around a menu bar item's text, a header label and inside a flat button's border; the
// bars and buttons measured the same under the former style sheet.
constexpr int kMenuItemPadX = 8;
constexpr int kMenuItemPadY = 3;
constexpr int kHeaderPadX = 4;
constexpr int kHeaderPadY = 2;
constexpr int kToolBorder = 1;
constexpr qreal kToolRadius = 3;
constexpr int kToolFocusInset = 2;
// The focus ring of edits, boxes and the slider, and the default button's frame: solid, on the
// control's edge, where the base styles draw a faint line in the highlight colour.
constexpr int kRingWidth = kFocusRingWidth;

QLinearGradient Vertical(const QRect& r, const QColor& top, const QColor& bottom) {
    QLinearGradient g(r.left(), r.top(), r.left(), r.bottom() + 1);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// A dotted one-pixel frame just inside `r`: the focus inside a button, a check box's label or a
// list row.
void DottedFrame(QPainter* p, const QRect& r, const QColor& colour) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    // One pixel of the layout, so two on a screen scaled by two.
    QPen pen(colour, 1, Qt::DotLine);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    p->drawRect(r.adjusted(0, 0, -1, -1));
    p->restore();
}

// The ring of a focused control whose inside is `inside` and that stands on the window face.
void FocusRing(const QStyleOption* opt, QPainter* p, QPalette::ColorRole inside) {
    const QPalette& pal = opt->palette;
    SolidFrame(p, opt->rect, kRingWidth,
               MarkColour(pal, pal.color(QPalette::Active, inside),
                          pal.color(QPalette::Active, QPalette::Window)));
}

// A box of several lines of text (the file information, an error report's output).
bool IsTextBox(const QWidget* w) {
    return qobject_cast<const QPlainTextEdit*>(w) || qobject_cast<const QTextEdit*>(w);
}

} // namespace

void SolidFrame(QPainter* p, const QRect& r, int width, const QColor& colour) {
    const int t = std::min({width, r.width() / 2, r.height() / 2});
    if (t <= 0)
        return;
    p->fillRect(QRect(r.left(), r.top(), r.width(), t), colour);
    p->fillRect(QRect(r.left(), r.bottom() - t + 1, r.width(), t), colour);
    p->fillRect(QRect(r.left(), r.top() + t, t, r.height() - 2 * t), colour);
    p->fillRect(QRect(r.right() - t + 1, r.top() + t, t, r.height() - 2 * t), colour);
}

LookStyle::LookStyle(QStyle* baseStyle, const LookColours* colours)
    : QProxyStyle(baseStyle), m_bColours(colours != nullptr) {
    if (colours)
        m_colours = *colours;
}

void LookStyle::FillBar(const QRect& area, const QWidget* w, QPainter* p) const {
    // The gradient spans the whole bar, so items and the empty rest join without a seam.
    const QRect span = w ? w->rect() : area;
    p->fillRect(area, Vertical(span, m_colours.barTop, m_colours.barBottom));
}

void LookStyle::DrawToolPanel(const QStyleOption* opt, QPainter* p) const {
    const bool pressed = opt->state & State_Sunken;
    const bool hover = (opt->state & State_MouseOver) && (opt->state & State_Enabled);
    if (!pressed && !hover)
        return; // flat at rest
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(m_colours.hoverBorder, kToolBorder));
    p->setBrush(pressed ? m_colours.pressed : m_colours.hover);
    p->drawRoundedRect(QRectF(opt->rect).adjusted(0.5, 0.5, -0.5, -0.5), kToolRadius, kToolRadius);
    p->restore();
}

void LookStyle::DrawToolButton(const QStyleOptionToolButton* opt, QPainter* p,
                               const QWidget* w) const {
    const bool enabled = opt->state & State_Enabled;
    const bool pressed = opt->state & State_Sunken;
    const bool hover = enabled && (opt->state & State_MouseOver);
    DrawToolPanel(opt, p);

    QStyleOptionToolButton label = *opt;
    const QRect button = proxy()->subControlRect(CC_ToolButton, opt, SC_ToolButton, w);
    label.rect = button.adjusted(kToolBorder, kToolBorder, -kToolBorder, -kToolBorder);
    if (enabled && (pressed || hover)) {
        const QColor text = pressed ? m_colours.pressedText : m_colours.hoverText;
        label.palette.setColor(QPalette::ButtonText, text);
        label.palette.setColor(QPalette::WindowText, text);
    }
    proxy()->drawControl(CE_ToolButtonLabel, &label, p, w);

    if (opt->subControls & SC_ToolButtonMenu) {
        QStyleOptionToolButton arrow = label;
        arrow.rect = proxy()->subControlRect(CC_ToolButton, opt, SC_ToolButtonMenu, w);
        proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrow, p, w);
    } else if (opt->features & QStyleOptionToolButton::HasMenu) {
        const int mbi = proxy()->pixelMetric(PM_MenuButtonIndicator, opt, w);
        const QRect ir = opt->rect;
        QStyleOptionToolButton arrow = label;
        arrow.rect = visualRect(
            opt->direction, button,
            QRect(ir.right() + 5 - mbi, ir.y() + ir.height() - mbi + 4, mbi - 6, mbi - 6));
        proxy()->drawPrimitive(PE_IndicatorArrowDown, &arrow, p, w);
    }
}

void LookStyle::DrawToolFocus(const QStyleOption* opt, QPainter* p) const {
    // A dotted frame inside the button's edge, in the text colour of the window: it shows on
    // the flat button at rest and on the hover and pressed colours alike.
    DottedFrame(
        p, opt->rect.adjusted(kToolFocusInset, kToolFocusInset, -kToolFocusInset, -kToolFocusInset),
        opt->palette.color(QPalette::Active, QPalette::WindowText));
}

void LookStyle::DrawSideButtonFocus(const QWidget* edit, const QStyleOption* opt,
                                    QPainter* p) const {
    // The button paints only its icon, over the edit: the edit draws its mark.
    if (!edit)
        return;
    for (const QToolButton* side : edit->findChildren<const QToolButton*>()) {
        if (side->hasFocus() && side->isVisible()) {
            DottedFrame(
                p, side->geometry(),
                MarkColour(opt->palette, opt->palette.color(QPalette::Active, QPalette::Base)));
            return;
        }
    }
}

void LookStyle::DrawMenuBarItem(const QStyleOptionMenuItem* opt, QPainter* p,
                                const QWidget* w) const {
    FillBar(opt->rect, w, p);
    const bool selected = opt->state & (State_Selected | State_Sunken);
    if (selected)
        p->fillRect(opt->rect, m_colours.hover);
    QPalette pal = opt->palette;
    if (opt->state & State_Enabled)
        pal.setColor(QPalette::WindowText, selected ? m_colours.hoverText : m_colours.text);
    int flags = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
    if (!proxy()->styleHint(SH_UnderlineShortcut, opt, w))
        flags |= Qt::TextHideMnemonic;
    const QRect inner =
        opt->rect.adjusted(kMenuItemPadX, kMenuItemPadY, -kMenuItemPadX, -kMenuItemPadY);
    if (!opt->icon.isNull() && opt->text.isEmpty()) {
        const int size = proxy()->pixelMetric(PM_SmallIconSize, opt, w);
        const QPixmap pix =
            opt->icon.pixmap(QSize(size, size), p->device()->devicePixelRatio(),
                             (opt->state & State_Enabled) ? QIcon::Normal : QIcon::Disabled);
        proxy()->drawItemPixmap(p, inner, Qt::AlignCenter, pix);
    } else {
        proxy()->drawItemText(p, inner, flags, pal, opt->state & State_Enabled, opt->text,
                              QPalette::WindowText);
    }
}

void LookStyle::drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p,
                              const QWidget* w) const {
    switch (pe) {
    case PE_FrameFocusRect: {
        // Every look, also after a mouse click: the base styles draw it faintly, only after a
        // key, or not at all.
        const auto* focus = qstyleoption_cast<const QStyleOptionFocusRect*>(opt);
        const QColor fill = focus && focus->backgroundColor.isValid()
                                ? focus->backgroundColor
                                : opt->palette.color(w ? w->backgroundRole() : QPalette::Window);
        DottedFrame(p, opt->rect, MarkColour(opt->palette, fill));
        return;
    }
    case PE_FrameLineEdit:
        if (opt->state & State_HasFocus) {
            QStyleOption plain = *opt;
            plain.state &= ~State_HasFocus;
            QProxyStyle::drawPrimitive(pe, &plain, p, w);
            FocusRing(opt, p, QPalette::Base);
        } else {
            QProxyStyle::drawPrimitive(pe, opt, p, w);
            DrawSideButtonFocus(w, opt, p);
        }
        return;
    default:
        break;
    }
    if (m_bColours) {
        switch (pe) {
        case PE_PanelStatusBar:
            // The status bar is the widget here; its items get their own calls below.
            FillBar(opt->rect, nullptr, p);
            return;
        case PE_FrameStatusBarItem:
            p->save();
            p->setPen(m_colours.line);
            p->drawLine(opt->rect.topLeft(), opt->rect.bottomLeft());
            p->restore();
            return;
        case PE_PanelButtonTool:
            DrawToolPanel(opt, p);
            return;
        default:
            break;
        }
    }
    QProxyStyle::drawPrimitive(pe, opt, p, w);
}

void LookStyle::drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p,
                            const QWidget* w) const {
    if (ce == CE_PushButton) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(opt)) {
            // Not every base style asks for the focus frame of a push button.
            QStyleOptionButton plain = *button;
            plain.state &= ~State_HasFocus;
            QProxyStyle::drawControl(ce, &plain, p, w);
            if (button->state & State_HasFocus) {
                const int inset = kRingWidth + 1;
                DottedFrame(p, opt->rect.adjusted(inset, inset, -inset, -inset),
                            MarkColour(opt->palette,
                                       opt->palette.color(QPalette::Active, QPalette::Button)));
            }
            return;
        }
    }
    if (ce == CE_ComboBoxLabel) {
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(opt);
            combo && (combo->state & State_HasFocus) && !combo->editable) {
            // The box keeps its resting face under a focus ring, so its text keeps the resting
            // colour too: a base style would write it in the selection's text colour, white on
            // the grey face of the classic look.
            QStyleOptionComboBox plain = *combo;
            plain.state &= ~State_HasFocus;
            p->save();
            p->setPen(combo->palette.color(QPalette::Text));
            QProxyStyle::drawControl(ce, &plain, p, w);
            p->restore();
            return;
        }
    }
    if (ce == CE_ShapedFrame && (opt->state & State_HasFocus) && IsTextBox(w)) {
        if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(opt)) {
            // A text box marks the focus as a one-line edit does, also when it is read-only.
            QStyleOptionFrame plain = *frame;
            plain.state &= ~State_HasFocus;
            QProxyStyle::drawControl(ce, &plain, p, w);
            FocusRing(opt, p, QPalette::Base);
            return;
        }
    }
    if (ce == CE_PushButtonBevel) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(opt)) {
            // The base styles mark the default button and the focused one alike. Here the
            // default button has a solid frame on its edge and the focus a dotted one inside
            // (drawn with the label), so Enter and Space are told apart at a glance.
            QStyleOptionButton plain = *button;
            plain.state &= ~State_HasFocus;
            plain.features &= ~QStyleOptionButton::DefaultButton;
            QProxyStyle::drawControl(ce, &plain, p, w);
            if ((button->features & QStyleOptionButton::DefaultButton) &&
                (button->state & State_Enabled))
                FocusRing(opt, p, QPalette::Button);
            return;
        }
    }
    if (m_bColours) {
        switch (ce) {
        case CE_MenuBarEmptyArea:
            FillBar(opt->rect, w, p);
            return;
        case CE_MenuBarItem:
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(opt)) {
                DrawMenuBarItem(item, p, w);
                return;
            }
            break;
        case CE_Header:
            // The base style would place the label by its own margins, not the proxy's.
            if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(opt)) {
                p->save();
                p->setClipRect(opt->rect, Qt::IntersectClip);
                proxy()->drawControl(CE_HeaderSection, header, p, w);
                QStyleOptionHeader label = *header;
                label.rect = proxy()->subElementRect(SE_HeaderLabel, header, w);
                if (label.rect.isValid())
                    proxy()->drawControl(CE_HeaderLabel, &label, p, w);
                if (header->sortIndicator != QStyleOptionHeader::None) {
                    label.rect = proxy()->subElementRect(SE_HeaderArrow, opt, w);
                    proxy()->drawPrimitive(PE_IndicatorHeaderArrow, &label, p, w);
                }
                p->restore();
                return;
            }
            break;
        case CE_HeaderSection: {
            const QRect r = opt->rect;
            p->fillRect(r, Vertical(r, m_colours.headerTop, m_colours.headerBottom));
            p->save();
            p->setPen(m_colours.line);
            p->drawLine(r.topRight(), r.bottomRight());
            p->drawLine(r.bottomLeft(), r.bottomRight());
            p->restore();
            return;
        }
        case CE_HeaderLabel:
            if (const auto* header = qstyleoption_cast<const QStyleOptionHeader*>(opt)) {
                QStyleOptionHeader label = *header;
                if (label.state & State_Enabled)
                    label.palette.setColor(QPalette::ButtonText, m_colours.text);
                QProxyStyle::drawControl(ce, &label, p, w);
                return;
            }
            break;
        default:
            break;
        }
    }
    QProxyStyle::drawControl(ce, opt, p, w);
}

void LookStyle::drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                                   const QWidget* w) const {
    if (cc == CC_ToolButton) {
        if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(opt)) {
            // Every look marks the tool button that has the keyboard focus, the same way; the
            // base styles draw none for a flat one, or one that differs from look to look.
            QStyleOptionToolButton plain = *button;
            plain.state &= ~State_HasFocus;
            if (m_bColours)
                DrawToolButton(&plain, p, w);
            else
                QProxyStyle::drawComplexControl(cc, &plain, p, w);
            if (button->state & State_HasFocus)
                DrawToolFocus(button, p);
            return;
        }
    }
    if ((cc == CC_ComboBox || cc == CC_SpinBox || cc == CC_Slider) &&
        (opt->state & State_HasFocus)) {
        // The base styles' focus line is the highlight colour, too faint on several looks.
        // A copy of the option's own type: style options have no virtual destructor, so none
        // is held through a pointer to its base.
        const auto drawUnfocused = [&](auto copy) {
            copy.state &= ~State_HasFocus;
            QProxyStyle::drawComplexControl(cc, &copy, p, w);
            return true;
        };
        bool drawn = false;
        if (const auto* combo = qstyleoption_cast<const QStyleOptionComboBox*>(opt))
            drawn = drawUnfocused(*combo);
        else if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(opt))
            drawn = drawUnfocused(*spin);
        else if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(opt))
            drawn = drawUnfocused(*slider);
        if (drawn) {
            QStyleOptionComplex ring = *opt;
            if (cc == CC_Slider) {
                // Around the groove and the thumb, not the slider's whole height, which may
                // reach under a label above it.
                const QRect thumb = proxy()->subControlRect(cc, opt, SC_SliderHandle, w);
                ring.rect = QRect(opt->rect.left(), thumb.top() - kRingWidth - 1, opt->rect.width(),
                                  thumb.height() + 2 * kRingWidth + 2)
                                .intersected(opt->rect);
            }
            FocusRing(&ring, p,
                      cc == CC_Slider     ? QPalette::Window
                      : cc == CC_ComboBox ? QPalette::Button
                                          : QPalette::Base);
            return;
        }
    }
    QProxyStyle::drawComplexControl(cc, opt, p, w);
}

int LookStyle::pixelMetric(PixelMetric metric, const QStyleOption* opt, const QWidget* w) const {
    const int base = QProxyStyle::pixelMetric(metric, opt, w);
    // A text box's frame is as wide as the focus ring drawn on it, so its text never hides it.
    if (metric == PM_DefaultFrameWidth && IsTextBox(w))
        return std::max(base, kRingWidth);
    return base;
}

int LookStyle::styleHint(StyleHint hint, const QStyleOption* opt, const QWidget* w,
                         QStyleHintReturn* ret) const {
    // Space runs the highlighted menu entry, as Enter does.
    if (hint == SH_Menu_SpaceActivatesItem)
        return 1;
    return QProxyStyle::styleHint(hint, opt, w, ret);
}

QSize LookStyle::sizeFromContents(ContentsType ct, const QStyleOption* opt, const QSize& size,
                                  const QWidget* w) const {
    if (m_bColours) {
        switch (ct) {
        case CT_MenuBarItem:
            if (size.isEmpty())
                break;
            return size + QSize(2 * kMenuItemPadX, 2 * kMenuItemPadY);
        case CT_ToolButton:
            return size + QSize(2 * kToolBorder, 2 * kToolBorder);
        case CT_HeaderSection:
            // Padding plus the right and bottom lines around what the base header needs.
            return QProxyStyle::sizeFromContents(ct, opt, size, w) +
                   QSize(2 * kHeaderPadX + 1, 2 * kHeaderPadY + 1);
        default:
            break;
        }
    }
    return QProxyStyle::sizeFromContents(ct, opt, size, w);
}

QRect LookStyle::subElementRect(SubElement se, const QStyleOption* opt, const QWidget* w) const {
    if (m_bColours && se == SE_HeaderLabel)
        return opt->rect.adjusted(kHeaderPadX, kHeaderPadY, -kHeaderPadX - 1, -kHeaderPadY - 1);
    return QProxyStyle::subElementRect(se, opt, w);
}

} // namespace platform
