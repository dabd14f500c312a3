#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>

namespace pellum::autopilot {

class AutopilotHost;

//! \brief A view's subscription to the autopilot's activity: while it lives and has a host,
//! `revision` moves on every change (and once a second while a run is shown), so bindings
//! that read the host's answers read them again. With `loadsCurrentRun` each change also
//! makes sure the run in hand is loaded.
class AutopilotListener : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("features/autopilot/state/AutopilotHost.h")
    QML_ELEMENT
    Q_PROPERTY(pellum::autopilot::AutopilotHost* host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(bool loadsCurrentRun MEMBER m_loadsCurrentRun NOTIFY hostChanged)
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit AutopilotListener(QObject* parent = nullptr);
    ~AutopilotListener() override;

    AutopilotHost* host() const { return m_host; }
    void setHost(AutopilotHost* host);
    int revision() const { return m_revision; }
    //! Moves the revision, for a view's own periodic rebuild.
    Q_INVOKABLE void touch();

signals:
    void hostChanged();
    void changed();

private:
    void stop();

    QPointer<AutopilotHost> m_host;
    int m_listener = 0;
    bool m_loadsCurrentRun = false;
    int m_revision = 0;
};

} // namespace pellum::autopilot
