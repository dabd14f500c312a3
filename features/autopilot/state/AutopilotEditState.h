#pragma once

#include "core/async/Future.h"
#include "services/extraction/models/ExtractionAgent.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantList>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace pellum::autopilot {

class AutopilotHost;

//! \brief The settings of the autopilot that no one collection holds: how often it runs
//! and how many past messages its active watches read. Each choice is saved at once, wakes
//! the scheduler when the saved agent is enabled and is reported; there is no confirm.
//!
//! It keeps no agent: it reads the extraction service's on each question. The chats are
//! loaded when it starts; the past messages wait for them. One save at a time.
class AutopilotEditState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_MOC_INCLUDE("features/autopilot/state/AutopilotHost.h")
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(pellum::autopilot::AutopilotHost* host MEMBER m_host NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(int cadenceHours READ cadenceHours NOTIFY changed)
    Q_PROPERTY(int catchUp READ catchUp NOTIFY changed)
    Q_PROPERTY(bool catchUpEnabled READ catchUpEnabled NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    explicit AutopilotEditState(QObject* parent = nullptr);
    ~AutopilotEditState() override;

    void classBegin() override {}
    void componentComplete() override;

    bool busy() const { return m_busy; }
    int cadenceHours() const;
    int catchUp() const;
    bool catchUpEnabled() const;
    int revision() const { return m_revision; }

    Q_INVOKABLE void chooseCadence(int hours);
    Q_INVOKABLE void chooseCatchUp(int count);

    void start();
    //! Whether the cadence was saved.
    Future<bool> setCadence(int hours);
    //! Whether the past messages were saved.
    Future<bool> setCatchUp(int count);

signals:
    void changed();

private:
    Future<void> loadRooms();
    Future<bool> save(extraction::ExtractionAgent agent, QString setting, QVariant from, QVariant to);
    void bump();

    QPointer<AutopilotHost> m_host;
    bool m_started = false;
    bool m_busy = false;
    int m_revision = 0;
    int m_listener = 0;
    std::optional<std::vector<QString>> m_groups;
    std::optional<std::vector<QString>> m_direct;
};

} // namespace pellum::autopilot
