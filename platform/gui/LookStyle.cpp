#include "platform/gui/LookStyle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyleOption>
#include <QWidget>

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

QLinearGradient Vertical(const QRect& r, const QColor& top, const QColor& bottom) {
    QLinearGradient g(r.left(), r.top(), r.left(), r.bottom() + 1);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

} // namespace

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
    p->save();
    QPen pen(opt->palette.color(QPalette::Active, QPalette::WindowText), 1, Qt::DotLine);
    pen.setCosmetic(true);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    p->drawRect(opt->rect.adjusted(kToolFocusInset, kToolFocusInset, -kToolFocusInset - 1,
                                   -kToolFocusInset - 1));
    p->restore();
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
    QProxyStyle::drawComplexControl(cc, opt, p, w);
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
