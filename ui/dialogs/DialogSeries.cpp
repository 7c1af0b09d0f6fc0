#include "ui/dialogs/DialogSeries.h"

#include "app/ConfigSet.h"
#include "app/TextHelpers.h"

#include <QBoxLayout>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

unsigned InternAtom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr);
    const unsigned atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

} // namespace

DialogSeries::DialogSeries(QWidget* owner, int count, const QString& endKey)
    : m_pOwner(owner), m_nCount(count), m_strEndKey(endKey) {
    // Also for one dialog: the window's close box ends it.
    auto* x11 = qApp && QGuiApplication::platformName() == QLatin1String("xcb")
                    ? qApp->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    if (xcb_connection_t* connection = x11 ? x11->connection() : nullptr) {
        m_nProtocolsAtom = InternAtom(connection, "WM_PROTOCOLS");
        m_nDeleteAtom = InternAtom(connection, "WM_DELETE_WINDOW");
        qApp->installNativeEventFilter(this);
    }
}

DialogSeries::~DialogSeries() {
    if (qApp)
        qApp->removeNativeEventFilter(this);
    // A dialog used again for something else keeps none of the series' controls.
    delete m_pPosition;
    delete m_pEnd;
}

void DialogSeries::Prepare(QDialog* dialog, QBoxLayout* buttonRow, int index) {
    if (m_nCount < 2 || !dialog)
        return;
    if (dialog != m_pDialog) {
        delete m_pPosition;
        delete m_pEnd;
        m_pDialog = dialog;
        m_pPosition = new QLabel(dialog);
        m_pPosition->setObjectName(QStringLiteral("seriesPosition"));
        m_pEnd = new QPushButton(LangText(m_strEndKey), dialog);
        m_pEnd->setObjectName(QStringLiteral("seriesEnd"));
        m_pEnd->setAutoDefault(false);
        connect(m_pEnd, &QPushButton::clicked, this, &DialogSeries::End);
        if (buttonRow) {
            // Left of the row: where the dialog's own buttons begin after the stretch.
            buttonRow->insertWidget(0, m_pPosition);
            int stretch = 1;
            while (stretch < buttonRow->count() && !buttonRow->itemAt(stretch)->spacerItem())
                ++stretch;
            const int at = std::min(stretch + 1, buttonRow->count());
            buttonRow->insertWidget(at, m_pEnd);
            // Tab goes left to right: the end button, then the dialog's own buttons.
            QWidget* previous = m_pEnd;
            for (int i = at + 1; i < buttonRow->count(); ++i) {
                QWidget* next = buttonRow->itemAt(i)->widget();
                if (!next || !next->isVisibleTo(dialog))
                    continue;
                QWidget::setTabOrder(previous, next);
                previous = next;
            }
        }
    }
    m_pPosition->setText(SubstituteText(LangText(QStringLiteral("@501")),
                                        {QString::number(index + 1), QString::number(m_nCount)}));
}

void DialogSeries::End() {
    m_bEnded = true;
    if (m_pDialog && m_pDialog->isVisible())
        m_pDialog->reject();
}

void DialogSeries::AskOwnerClose() {
    m_bOwnerCloseAsked = true;
    End();
}

bool DialogSeries::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !m_nDeleteAtom || !m_pOwner)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
        return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->format != 32 || client->type != m_nProtocolsAtom ||
        client->data.data32[0] != m_nDeleteAtom ||
        !m_pOwner->testAttribute(Qt::WA_WState_Created) ||
        client->window != xcb_window_t(m_pOwner->winId()))
        return false;
    AskOwnerClose();
    return true;
}
