#include "ui/widgets/SliderPlayerControl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <cmath>

CSliderPlayerControl::CSliderPlayerControl(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}

int CSliderPlayerControl::ValueAt(int x) const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
    const int left = groove.left();
    const int width = groove.width();
    if (width <= 0)
        return minimum();
    const double v = double(x - left) / width * (maximum() - minimum());
    return minimum() + static_cast<int>(std::trunc(v));
}

void CSliderPlayerControl::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QSlider::mousePressEvent(event);
        return;
    }
    // The slider's own press would page toward the click; here the thumb jumps to it and is
    // dragged from there.
    m_bFollowPlayback = false;
    const int v = ValueAt(qRound(event->position().x()));
    // A click close to the thumb grabs it where it is.
    if (std::abs(v - value()) > (maximum() - minimum()) / 100.0)
        setValue(v); // kept inside the range by the slider
    setSliderDown(true);
    event->accept();
}

void CSliderPlayerControl::mouseMoveEvent(QMouseEvent* event) {
    if (!isSliderDown() || !(event->buttons() & Qt::LeftButton)) {
        QSlider::mouseMoveEvent(event);
        return;
    }
    setSliderPosition(ValueAt(qRound(event->position().x())));
    event->accept();
}

void CSliderPlayerControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isSliderDown()) {
        QSlider::mouseReleaseEvent(event);
        return;
    }
    setSliderDown(false);
    event->accept();
    emit released();
}

void CSliderPlayerControl::keyPressEvent(QKeyEvent* event) {
    const int before = value();
    // The timer must not pull the thumb back before the seek.
    const bool follow = m_bFollowPlayback;
    m_bFollowPlayback = false;
    QSlider::keyPressEvent(event);
    if (value() != before)
        emit released();
    else
        m_bFollowPlayback = follow;
}
