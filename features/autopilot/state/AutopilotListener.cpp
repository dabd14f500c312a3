/*
 * Subscribes to one host's activity at a time and turns each activity call into a higher revision,
 * dropping the old subscription before another host is taken.
 */
#include "features/autopilot/state/AutopilotListener.h"

#include "features/autopilot/state/AutopilotActivity.h"
#include "features/autopilot/state/AutopilotHost.h"

namespace pellum::autopilot {

AutopilotListener::AutopilotListener(QObject* parent) : QObject(parent) {}

AutopilotListener::~AutopilotListener()
{
    stop();
}

void AutopilotListener::stop()
{
    // The QPointer is null once the host is destroyed, and then there is nothing to unlisten from.
    if (m_host && m_listener != 0)
        m_host->activity().unlisten(m_listener);
    m_listener = 0;
}

void AutopilotListener::setHost(AutopilotHost* host)
{
    if (m_host == host)
        return;
    stop();
    m_host = host;
    if (host) {
        m_listener = host->activity().listen([this] {
            if (m_loadsCurrentRun && m_host)
                m_host->activity().loadCurrentRun();
            touch();
        });
    }
    emit hostChanged();
    touch();
}

void AutopilotListener::touch()
{
    ++m_revision;
    emit changed();
}

} // namespace pellum::autopilot
