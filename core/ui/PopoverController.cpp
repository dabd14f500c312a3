/*
 * Drives a popover's panel through one animation whose value is the progress. open and close flip
 * the open flag first and then call runTo, which starts from the present progress; the panel
 * leaves when a closing run has finished, or at once through dismissNow. The setters emit only on
 * a real change.
 */
#include "core/ui/PopoverController.h"

#include <QtCore/QVariantAnimation>

#include <cmath>

namespace pellum::ui {

PopoverController::PopoverController(QObject* parent) : QObject(parent), m_animation(new QVariantAnimation(this))
{
    connect(m_animation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setProgress(value.toReal()); });
    // Opening runs finish here too; the panel goes only when the popover is closed and fully
    // hidden.
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        setProgress(m_animation->endValue().toReal());
        if (!m_open && m_progress <= 0) {
            setPresent(false);
            emit hidden();
        }
    });
}

PopoverController::~PopoverController()
{
    m_animation->stop();
}

void PopoverController::setDuration(int ms)
{
    if (ms == m_duration || ms < 0)
        return;
    m_duration = ms;
    emit durationChanged();
}

void PopoverController::open()
{
    if (m_open)
        return;
    m_open = true;
    emit isOpenChanged();
    if (!m_present) {
        setProgress(0);
        emit aboutToShow();
        setPresent(true);
    }
    // During the closing motion this turns it round from where it is.
    runTo(1);
}

void PopoverController::close()
{
    if (!m_open)
        return;
    m_open = false;
    emit isOpenChanged();
    runTo(0);
}

void PopoverController::toggle()
{
    if (m_open)
        close();
    else
        open();
}

void PopoverController::dismissNow()
{
    // Stopping by hand emits no finished signal, so the removal has to be done here.
    m_animation->stop();
    if (m_open) {
        m_open = false;
        emit isOpenChanged();
    }
    setProgress(0);
    if (m_present) {
        setPresent(false);
        emit hidden();
    }
}

void PopoverController::runTo(qreal target)
{
    m_animation->stop();
    setForward(target > m_progress || (target == 1 && m_progress == 1));
    const qreal distance = std::abs(target - m_progress);
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(target);
    // Time shrinks with the distance left: closing from 0.25 with a duration of 200 takes 50 ms.
    m_animation->setDuration(static_cast<int>(std::round(distance * m_duration)));
    m_animation->start();
}

void PopoverController::setProgress(qreal value)
{
    // qFuzzyCompare is unreliable against zero, where progress often rests, so both sides are
    // moved up by one.
    if (qFuzzyCompare(1 + value, 1 + m_progress))
        return;
    m_progress = value;
    emit progressChanged();
}

void PopoverController::setPresent(bool present)
{
    if (present == m_present)
        return;
    m_present = present;
    emit presentChanged();
}

void PopoverController::setForward(bool forward)
{
    if (forward == m_forward)
        return;
    m_forward = forward;
    emit forwardChanged();
}

} // namespace pellum::ui
