#pragma once

#include "app/shell/ShellPorts.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

namespace pellum::app {

class AppShellState;

//! \brief What every shell of the window runs on: the ports to the account, workspace, chat
//! and assistant services, the assistant switch, which outlives each shell (off at start),
//! and the shell on screen, for the shortcuts and the controls elsewhere that open the
//! assistant.
//!
//! The program builds one and gives it to the QML engine of its window
//! (`ui::QmlProgramObjects::provide<ShellHost>`); the shell's state and overlay that QML
//! makes take it from their engine when QML begins them, and the shortcuts' singleton when
//! the engine makes it. Tests build one over fakes and give it to what they build, or to
//! their engine.
class ShellHost : public QObject
{
    Q_OBJECT

public:
    explicit ShellHost(ShellEnvironment environment = {}, QObject* parent = nullptr);
    ~ShellHost() override;

    //! The host that the engine of \a made, an object QML made, was given; none (and an
    //! error logged) when it was given none: that shell then has no ports and no switch.
    static ShellHost* of(const QObject* made);

    const ShellEnvironment& environment() const { return m_environment; }
    //! The ports of \a host; none without a host.
    static const ShellEnvironment& environmentOf(const ShellHost* host);

    bool aiVisible() const { return m_aiVisible; }
    //! Sets the switch; the shell on screen follows.
    void setAiVisible(bool on);

    //! The state of the shell on screen, or null.
    AppShellState* shown() const;
    //! \a shell is now the one on screen: the newest shell is.
    void setShown(AppShellState* shell);

signals:
    //! The assistant switch changed.
    void aiVisibleChanged();

private:
    ShellEnvironment m_environment;
    bool m_aiVisible = false;
    QPointer<QObject> m_shown;
};

} // namespace pellum::app
