#include "ui/mainwindow/PreviewPart.h"

#include "app/Globals.h"
#include "platform/MessageBox.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/FFmpegPreView.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>

void PreviewPart::SetLibrary(const QString& libraryPath) {
    m_strLibrary = libraryPath;
    if (!m_bLoadTried)
        return;
    m_bLoadTried = false;
    m_Dlg.m_Preview.reset();
    m_Dlg.m_bPlayerLoaded = false;
    m_Dlg.m_nPlayerState = CKesraSoftwareDlg::kPlayerNone;
}

bool PreviewPart::Ensure() {
    if (m_bLoadTried)
        return m_Dlg.m_bPlayerLoaded;
    m_bLoadTried = true;
    // A new binding ends the player of the old one first.
    m_Dlg.m_Preview.reset();
    m_Dlg.m_Preview = std::make_shared<CFFmpegPreView>();
    m_Dlg.m_bPlayerLoaded = m_Dlg.m_Preview->Load(m_strLibrary);
    m_Dlg.m_nPlayerState = CKesraSoftwareDlg::kPlayerNone;
    if (m_Dlg.m_bPlayerLoaded && m_Dlg.m_Preview->Init(WindowId())) {
        m_Dlg.m_nPlayerState = CKesraSoftwareDlg::kPlayerReady;
    } else {
        // The loader's reason goes with the message: a missing libmpv, a file cut short.
        const QString why = m_Dlg.m_Preview->LoadErrorText(m_strLibrary);
        platform::ShowMessageBox(QStringLiteral("Error! init player_init!") +
                                     (why.isEmpty() ? QString() : QStringLiteral("\n\n") + why),
                                 g_strWindowTitle, platform::MB_OK);
    }
    return m_Dlg.m_bPlayerLoaded;
}

void PreviewPart::Close() {
    m_Dlg.m_pPreviewTimer->stop();
    // The player's own window lives inside the surface: it must go before the surface does.
    m_Dlg.m_Preview.reset();
    m_Dlg.m_bPlayerLoaded = false;
    m_Dlg.m_nPlayerState = CKesraSoftwareDlg::kPlayerNone;
}

qint64 PreviewPart::WindowId() {
    // The player draws into the surface's own X11 window; other platforms have none to give.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return 0;
    // Only the surface gets a window of its own: native siblings would each be redrawn and
    // flicker on their own.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    m_Dlg.m_PreviewWnd->setAttribute(Qt::WA_NativeWindow);
    return static_cast<qint64>(m_Dlg.m_PreviewWnd->winId());
}

void PreviewPart::Resize() {
    const int state = m_Dlg.m_nPlayerState;
    if (m_Dlg.m_Preview &&
        (state == CKesraSoftwareDlg::kPlayerPlaying || state == CKesraSoftwareDlg::kPlayerPaused))
        m_Dlg.m_Preview->Resize(WindowId()); // a failure only leaves the picture's size
}
