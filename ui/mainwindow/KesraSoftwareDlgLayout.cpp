// Pixel layout of the main window, the preview panel toggle and the button images.
#include "app/ConfigSet.h"
#include "app/KesraSoftwareApp.h"
#include "ui/images/Images.h"
#include "ui/mainwindow/KesraSoftwareDlg.h"
#include "ui/widgets/ListCtrlEx.h"
#include "ui/widgets/PropertyGrid.h"

#include <QLabel>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>

namespace {

QRect Place(int x, int y, int width, int height) {
    // Sizes that come out negative (a minimised window) count as zero.
    return QRect(x, y, std::max(0, width), std::max(0, height));
}

// Room for a window manager's border and title bar, which are unknown before the window shows.
constexpr QSize kFrameReserve(16, 48);

} // namespace

QList<int> CKesraSoftwareDlg::PreviewPanelIds() {
    return {IDC_PREVIEW, IDC_SLIDER,    IDC_TIME_LABEL, IDC_PLAY,     IDC_PAUSE,
            IDC_STOP,    IDC_SET_START, IDC_START_TIME, IDC_SET_STOP, IDC_STOP_TIME};
}

QList<std::pair<int, QRect>> CKesraSoftwareDlg::ComputeLayout(int w, int h, bool hidePreview) {
    w = std::max(0, w);
    h = std::max(0, h);
    const int hw = w / 2;
    QList<std::pair<int, QRect>> r;
    r.append({IDC_MENU_PLACE, Place(0, 0, w, 25)});
    if (hidePreview) {
        r.append({IDC_TASK_LIST, Place(4, 108, w - 8, h - 230)});
    } else {
        r.append({IDC_TASK_LIST, Place(4, 108, hw - 6, h - 230)});
        r.append({IDC_PREVIEW, Place(hw + 2, 108, hw - 6, h - 300)});
        r.append({IDC_SLIDER, Place(hw + 5, h - 174, hw - 8, 25)});
        r.append({IDC_TIME_LABEL, Place(w - 130, h - 185, 120, 15)});
        r.append({IDC_PLAY, Place(hw + 5, h - 145, 25, 22)});
        r.append({IDC_PAUSE, Place(hw + 33, h - 145, 25, 22)});
        r.append({IDC_STOP, Place(hw + 61, h - 145, 25, 22)});
        r.append({IDC_SET_START, Place(w - 230, h - 145, 25, 22)});
        r.append({IDC_START_TIME, Place(w - 200, h - 145, 68, 22)});
        r.append({IDC_SET_STOP, Place(w - 113, h - 145, 25, 22)});
        r.append({IDC_STOP_TIME, Place(w - 83, h - 145, 68, 22)});
    }
    r.append({IDC_ADD_FILE, Place(15, 26, 90, 74)});
    r.append({ID_DELETE, Place(108, 26, 90, 74)});
    r.append({ID_PROPERTY, Place(201, 26, 90, 74)});
    r.append({ID_TASK_INFO, Place(294, 26, 90, 74)});
    r.append({CKesraSoftwareApp::ID_APP_EXIT, Place(387, 26, 90, 74)});
    r.append({IDC_LINE_TOP, Place(0, 103, w, 2)});
    r.append({IDC_LINE_PROFILE, Place(0, h - 110, w, 2)});
    r.append({IDC_PROFILE_LABEL, Place(10, h - 97, 80, 22)});
    // The closed combo box; its drop-down list sizes itself.
    r.append({IDC_PROFILE_COMBO, Place(90, h - 99, w - 494, 22)});
    r.append({IDC_DETAIL, Place(w - 400, h - 99, 60, 20)});
    r.append({IDC_DEST_LABEL, Place(10, h - 68, 80, 22)});
    r.append({IDC_DEST_EDIT, Place(90, h - 71, w - 494, 22)});
    r.append({IDC_OPEN_DIR, Place(w - 400, h - 71, 60, 20)});
    r.append({IDC_PROGRESS, Place(7, h - 41, w - 344, 15)});
    r.append({IDC_CONVERT_SELECTED, Place(w - 286, h - 99, 90, 76)});
    r.append({IDC_CONVERT_ALL, Place(w - 191, h - 99, 90, 76)});
    r.append({IDC_STOP_CONVERT, Place(w - 96, h - 99, 90, 76)});
    r.append({IDC_STATUS_PLACE, Place(0, h - 20, w, 20)});
    return r;
}

void CKesraSoftwareDlg::LayoutControls(int cx, int cy) {
    update();
    const bool hide = g_ConfigSet.GetHidePreview();
    for (const auto& [id, rect] : ComputeLayout(cx, cy, hide)) {
        if (QWidget* w = GetDlgItem(id))
            w->setGeometry(rect);
    }
    LayoutPreviewPanel(cx, cy);
    // The preview library follows the surface's size by itself (it draws into the widget).
    m_PropList->hide();
    m_MenuBar->setGeometry(m_MenuPlace->geometry());
    m_MenuBar->raise();
    m_StatusBar->setGeometry(m_StatusPlace->geometry());
    m_StatusBar->raise();
    UpdateStatusCounts();
}

void CKesraSoftwareDlg::LayoutPreviewPanel(int cx, int cy) {
    const bool hide = g_ConfigSet.GetHidePreview();
    for (const auto& [id, rect] : ComputeLayout(cx, cy, hide)) {
        if (id == IDC_TASK_LIST || PreviewPanelIds().contains(id))
            GetDlgItem(id)->setGeometry(rect);
    }
    for (int id : PreviewPanelIds())
        GetDlgItem(id)->setVisible(!hide);
    // The surface shows its own picture until something has played in it.
    if (!m_PreviewWnd->isHidden() && m_PreviewPart->State() <= PreviewPart::kPlayerReady) {
        const int side = std::max(16, std::min(m_PreviewWnd->width(), m_PreviewWnd->height()) / 2);
        m_PreviewWnd->setPixmap(Images::Pixmap(Images::kBmpPreview, QSize(side, side)));
    }
    m_PreviewPart->Resize();
}

CKesraSoftwareDlg::InitialPlacement
CKesraSoftwareDlg::ComputeInitialPlacement(const QRect& available) {
    const QSize room = (available.size() - kFrameReserve).expandedTo(QSize(1, 1));
    const QSize usual(kInitialWidth, kInitialHeight);
    InitialPlacement p;
    // On a small or scaled screen the layout, which follows any size, gets what there is.
    p.minimum = QSize(kMinWidth, kMinHeight).boundedTo(room);
    p.size = usual.boundedTo(room);
    if (p.size != usual) {
        const QSize spare = available.size() - p.size - kFrameReserve;
        p.position = available.topLeft() +
                     QPoint(std::max(0, spare.width() / 2), std::max(0, spare.height() / 2));
    }
    return p;
}

void CKesraSoftwareDlg::PlaceOnScreen() {
    const QScreen* where = screen();
    if (!where)
        return;
    const InitialPlacement p = ComputeInitialPlacement(where->availableGeometry());
    setMinimumSize(p.minimum);
    resize(p.size);
    if (p.position)
        move(*p.position);
}

void CKesraSoftwareDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_bInitDone)
        LayoutControls(event->size().width(), event->size().height());
}

void CKesraSoftwareDlg::OnViewPreview() {
    g_ConfigSet.SetHidePreview(!g_ConfigSet.GetHidePreview());
    LayoutPreviewPanel(width(), height());
}

void CKesraSoftwareDlg::SetupButtons() {
    struct ButtonLook {
        QToolButton* button;
        int normal, hot;
        bool flat; // flat with a caption; else borderless
        bool imageAbove;
    };
    const ButtonLook looks[] = {
        {m_BtnAddFile, Images::kImgAddFile, Images::kImgAddFileHot, true, true},
        {m_BtnDelete, Images::kImgDelete, Images::kImgDeleteHot, true, true},
        {m_BtnProperty, Images::kImgProperty, Images::kImgPropertyHot, true, true},
        {m_BtnTaskInfo, Images::kImgTaskInfo, Images::kImgTaskInfoHot, true, true},
        {m_BtnExit, Images::kImgExit, Images::kImgExitHot, true, true},
        {m_BtnConvertSelected, Images::kImgConvertSelected, Images::kImgConvertSelectedHot, true,
         true},
        {m_BtnConvertAll, Images::kImgConvertAll, Images::kImgConvertAllHot, true, true},
        {m_BtnStopConvert, Images::kImgStopConvert, Images::kImgStopConvertHot, true, true},
        {m_BtnPlay, Images::kImgPlay, Images::kImgPlayHot, false, true},
        {m_BtnPause, Images::kImgPause, Images::kImgPauseHot, false, false},
        {m_BtnStop, Images::kImgStop, Images::kImgStopHot, false, false},
        {m_BtnSetStart, Images::kImgSetStart, Images::kImgSetStartHot, false, false},
        {m_BtnSetStop, Images::kImgSetStop, Images::kImgSetStopHot, false, false},
    };
    for (const ButtonLook& l : looks) {
        const QSize size = Images::DefaultSize(l.normal);
        l.button->setIcon(Images::ButtonIcon(l.normal, l.hot, size));
        l.button->setIconSize(size);
        l.button->setAutoRaise(true);
        const bool withText = l.imageAbove && !l.button->text().isEmpty();
        l.button->setToolButtonStyle(withText ? Qt::ToolButtonTextUnderIcon
                                              : Qt::ToolButtonIconOnly);
    }
    // Tooltips of the preview buttons; ApplyLanguage sets them again with the captions.
    const std::pair<QToolButton*, const char*> tips[] = {
        {m_BtnPlay, "@159"},    {m_BtnPause, "@160"},  {m_BtnStop, "@161"},
        {m_BtnSetStart, "@53"}, {m_BtnSetStop, "@54"},
    };
    for (const auto& [button, key] : tips)
        button->setToolTip(LangText(QString::fromLatin1(key)));
}
