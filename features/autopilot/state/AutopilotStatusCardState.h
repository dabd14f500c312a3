#pragma once

#include "core/async/Future.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

namespace pellum::autopilot {

class AutopilotPageState;

//! \brief The autopilot page's status card: its status line, the line below it (the run's
//! steps so far, the planning text or the settings' summary), the action that fits the
//! moment and the run's progress; and the run-now and stop actions with their questions.
//!
//! It reads anew on every change of its page, whose stopping flag it sets.
class AutopilotStatusCardState : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("features/autopilot/state/AutopilotPageState.h")
    QML_ELEMENT
    Q_PROPERTY(pellum::autopilot::AutopilotPageState* page READ page WRITE setPage NOTIFY changed)
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    //! "stop", "run" (run now and configure), "setup" or "none".
    Q_PROPERTY(QString action READ action NOTIFY changed)
    //! From 0 to 1, or -1 while no progress is known.
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(bool stopping READ stopping NOTIFY changed)

public:
    static constexpr const char* kFrom = "autopilot_tab";

    explicit AutopilotStatusCardState(QObject* parent = nullptr);

    AutopilotPageState* page() const { return m_page; }
    void setPage(AutopilotPageState* page);

    bool running() const;
    QString statusText() const;
    QString subtitle() const;
    QString action() const;
    double progress() const;
    bool stopping() const;

    //! Asks, then starts a manual run when confirmed.
    Q_INVOKABLE void runNow();
    //! Asks in the destructive style, then stops the run; the button waits until the
    //! autopilot is idle, or comes back at once when the stop failed.
    Q_INVOKABLE void stop();
    //! The futures of the two actions, for their callers that wait.
    Future<void> runNowAsked();
    Future<void> stopAsked();

signals:
    void changed();

private:
    QPointer<AutopilotPageState> m_page;
    QMetaObject::Connection m_pageConnection;
};

} // namespace pellum::autopilot
