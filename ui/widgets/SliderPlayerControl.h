#pragma once
// The preview's position slider: a click jumps the thumb to the clicked value (then drags it),
// and the timer moves it only while it follows the playback. A key that moves the thumb ends
// like a release of the mouse, so the player seeks there.
#include <QSlider>

class CSliderPlayerControl : public QSlider {
    Q_OBJECT
public:
    explicit CSliderPlayerControl(QWidget* parent = nullptr);

    // The value under a horizontal position in widget coordinates (cut toward zero).
    int ValueAt(int x) const;

    bool m_bFollowPlayback = true;

signals:
    // The left button let go after a press on the slider (a click or a drag), or a key moved
    // the thumb.
    void released();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
