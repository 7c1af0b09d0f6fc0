#include "ui/widgets/FFmpegPreView.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

CFFmpegPreView::~CFFmpegPreView() {
    // Only a player this binding started is ended: another binding in the process may share it.
    if (m_bInitCalled && m_pfnPlayerQuit)
        m_pfnPlayerQuit();
}

bool CFFmpegPreView::Load(const QString& libraryPath) {
    if (m_hModule)
        return true;
    // Only an absolute path: the normal library search would find any libpreview.so.
    if (libraryPath.isEmpty() || !QFileInfo(libraryPath).isAbsolute())
        return false;
    void* h = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!h)
        return false;
    m_hModule = h;
    auto find = [h](auto& slot, const char* name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(h, name));
    };
    find(m_pfnPlayerInit, "player_init");
    find(m_pfnPlayerStart, "player_start");
    find(m_pfnPlayerPause, "player_pause");
    find(m_pfnPlayerSeek, "player_seek");
    find(m_pfnPlayerStop, "player_stop");
    find(m_pfnPlayerResize, "player_resize");
    find(m_pfnPlayerGetPos, "player_getpos");
    find(m_pfnPlayerQuit, "player_quit");
    return true;
}

bool CFFmpegPreView::Init(qint64 window) {
    if (!m_pfnPlayerInit)
        return false;
    m_bInitCalled = true;
    return m_pfnPlayerInit(window) >= 0;
}

bool CFFmpegPreView::Start(const QString& path) {
    if (!m_pfnPlayerStart || path.isEmpty())
        return false;
    // The whole path, never cut: a shortened path would name another file.
    const QByteArray encoded = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    return m_pfnPlayerStart(encoded.constData()) >= 0;
}

bool CFFmpegPreView::Pause() {
    return m_pfnPlayerPause && m_pfnPlayerPause() >= 0;
}

bool CFFmpegPreView::Seek(int percent) {
    return m_pfnPlayerSeek && m_pfnPlayerSeek(percent) >= 0;
}

bool CFFmpegPreView::Stop() {
    return m_pfnPlayerStop && m_pfnPlayerStop() >= 0;
}

bool CFFmpegPreView::Resize(qint64 window) {
    return m_pfnPlayerResize && m_pfnPlayerResize(window) >= 0;
}

bool CFFmpegPreView::GetPos(int& position, int& duration) {
    position = -1;
    duration = -1;
    return m_pfnPlayerGetPos && m_pfnPlayerGetPos(&position, &duration) >= 0;
}
