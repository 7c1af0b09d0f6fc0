#include "ui/mainwindow/PreviewPart.h"

#include "app/TextHelpers.h"
#include "platform/MessageBox.h"
#include "ui/widgets/FFmpegPreView.h"
#include "ui/widgets/SliderPlayerControl.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>

namespace {

QString PositionText(int position, int duration) {
    return HmsText(float(position)) + QStringLiteral(" / ") + HmsText(float(duration));
}

void PreviewError(const char* text) {
    platform::ShowMessageBox(QString::fromLatin1(text), g_strWindowTitle, platform::MB_OK);
}

} // namespace

PreviewPart::PreviewPart(const Panel& panel) : m_Panel(panel) {
    m_Timer.setInterval(kTimerMs);
    QObject::connect(&m_Timer, &QTimer::timeout, &m_Timer, [this] { OnTimer(); });
}

PreviewPart::~PreviewPart() = default;

// ---- Binding and surface -------------------------------------------------------------------

void PreviewPart::SetLibrary(const QString& libraryPath) {
    m_strLibrary = libraryPath;
    if (!m_bLoadTried)
        return;
    m_bLoadTried = false;
    m_Preview.reset();
    m_bPlayerLoaded = false;
    m_nPlayerState = kPlayerNone;
}

bool PreviewPart::Ensure() {
    if (m_bLoadTried)
        return m_bPlayerLoaded;
    m_bLoadTried = true;
    // A new binding ends the player of the old one first.
    m_Preview.reset();
    m_Preview = std::make_shared<CFFmpegPreView>();
    m_bPlayerLoaded = m_Preview->Load(m_strLibrary);
    m_nPlayerState = kPlayerNone;
    if (m_bPlayerLoaded && m_Preview->Init(WindowId())) {
        m_nPlayerState = kPlayerReady;
    } else {
        // The loader's reason goes with the message: a missing libmpv, a file cut short.
        const QString why = m_Preview->LoadErrorText(m_strLibrary);
        platform::ShowMessageBox(QStringLiteral("Error! init player_init!") +
                                     (why.isEmpty() ? QString() : QStringLiteral("\n\n") + why),
                                 g_strWindowTitle, platform::MB_OK);
    }
    return m_bPlayerLoaded;
}

void PreviewPart::Close() {
    m_Timer.stop();
    // The player's own window lives inside the surface: it must go before the surface does.
    m_Preview.reset();
    m_bPlayerLoaded = false;
    m_nPlayerState = kPlayerNone;
}

qint64 PreviewPart::WindowId() {
    // The player draws into the surface's own X11 window; other platforms have none to give.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return 0;
    // Only the surface gets a window of its own: native siblings would each be redrawn and
    // flicker on their own.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    m_Panel.surface->setAttribute(Qt::WA_NativeWindow);
    return static_cast<qint64>(m_Panel.surface->winId());
}

void PreviewPart::Resize() {
    if (m_Preview && IsPlayingOrPaused())
        m_Preview->Resize(WindowId()); // a failure only leaves the picture's size
}

void PreviewPart::StartTimer() {
    if (!m_Timer.isActive())
        m_Timer.start();
}

// ---- Playing -------------------------------------------------------------------------------

void PreviewPart::PlaySource(TaskId id, const QString& path, int duration) {
    m_Panel.slider->setRange(0, std::max(0, duration));
    m_Panel.slider->setValue(0);
    if (!Ensure())
        return;
    if (!m_Preview->Init(WindowId())) {
        PreviewError("Error preview,player_start!");
        return;
    }
    // Only the paused file resumes: another one starts from its beginning.
    if (m_nPlayerState == kPlayerPaused && id == m_nPlayTaskId) {
        if (!m_Preview->Pause()) { // resumes
            PreviewError("Error preview,player_start!");
            return;
        }
    } else {
        m_Preview->Stop();
        if (!m_Preview->Start(path)) {
            PreviewError("Error preview,player_start!");
            return;
        }
        m_nPlayTaskId = id;
    }
    StartTimer();
    m_nPlayerState = kPlayerPlaying;
    Resize();
}

void PreviewPart::PlayOutput(TaskId id, const QString& path) {
    m_Panel.slider->setValue(0);
    if (!Ensure())
        return;
    m_Preview->Stop();
    // The player would wait in silence for a file that is not there.
    if (!QFileInfo(path).isFile() || !m_Preview->Start(path)) {
        PreviewError("Error preview,player_start!");
        return;
    }
    m_nPlayTaskId = id;
    m_nPlayerState = kPlayerPlaying;
    // The timer sets the slider's range once the player knows the duration.
    StartTimer();
}

void PreviewPart::Pause() {
    if (!m_bPlayerLoaded || m_nPlayerState != kPlayerPlaying)
        return;
    if (!m_Preview->Pause()) {
        PreviewError("Error preview,player_pause!");
        return;
    }
    m_nPlayerState = kPlayerPaused;
}

void PreviewPart::Stop() {
    if (!m_bPlayerLoaded || !IsPlayingOrPaused())
        return;
    int position = -1, duration = -1;
    if (!m_Preview->GetPos(position, duration) || !m_Preview->Seek(0) || !m_Preview->Stop()) {
        PreviewError("Error preview,player_pause!");
        return;
    }
    m_nPlayerState = kPlayerStopped;
    if (position < 0 || duration < 0)
        return;
    m_Panel.timeLabel->setText(PositionText(0, duration));
    m_Panel.slider->setValue(0);
    m_Panel.surface->update(); // the surface shows its own picture again
}

void PreviewPart::ForgetPlayedTask() {
    if (IsPlayingOrPaused())
        Stop();
    m_nPlayTaskId = 0;
    ShowLength(0);
}

void PreviewPart::ShowLength(int duration) {
    m_Panel.timeLabel->setText(PositionText(0, duration));
}

void PreviewPart::OnTimer() {
    if (m_nPlayerState != kPlayerPlaying || !m_Preview)
        return;
    int position = -1, duration = -1;
    if (!m_Preview->GetPos(position, duration) || position < 0 || duration < 0)
        return;
    m_Panel.timeLabel->setText(PositionText(position, duration));
    if (position == duration)
        m_Preview->Seek(0); // plays again from the beginning
    // A converted file may last longer or shorter than its source.
    CSliderPlayerControl* slider = m_Panel.slider;
    if (duration > 0 && slider->maximum() != duration)
        slider->setRange(0, duration);
    if (slider->m_bFollowPlayback)
        slider->setValue(position);
}

void PreviewPart::OnSliderReleased() {
    CSliderPlayerControl* slider = m_Panel.slider;
    if (m_Preview && IsPlayingOrPaused()) {
        int position = -1, duration = -1;
        if (m_Preview->GetPos(position, duration)) {
            const int p = slider->value();
            const int max = slider->maximum();
            const int percent = max > 0 ? static_cast<int>(double(p) / max * 100) : 0;
            m_Preview->Seek(percent);
            if (p >= 0 && duration >= 0)
                m_Panel.timeLabel->setText(PositionText(p, duration));
        }
    }
    // The slider follows the playback again after every release, also one that seeks nothing.
    slider->m_bFollowPlayback = true;
}

std::optional<int> PreviewPart::MarkPosition() {
    if (m_nPlayerState == kPlayerPlaying) {
        int seconds = -1, duration = -1;
        if (!m_Preview || !m_Preview->GetPos(seconds, duration) || seconds < 0)
            return std::nullopt;
        return seconds;
    }
    if (m_nPlayerState == kPlayerPaused)
        return m_Panel.slider->value();
    return std::nullopt;
}
