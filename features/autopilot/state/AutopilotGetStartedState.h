#pragma once

#include "services/analytics/models/AnalyticsFlow.h"
#include "core/async/Future.h"
#include "services/extraction/models/ExtractionAgent.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace pellum::autopilot {

class AutopilotHost;
class AutopilotPageState;
class AutopilotWatchPanelModel;

//! \brief Getting the autopilot started in two steps: how often it runs and how many past
//! messages it reads, then the collections it fills with their chats and approval. Every
//! choice edits a staged agent; run now saves it, reports the collections switched on, asks
//! for a run and closes. Until then nothing is saved.
//!
//! The chats come from the page, or are loaded when it has none; run now loads them again
//! when they are still missing and fails when they cannot be had. A failed save is logged
//! and shown in the root view's message bars whether or not the dialog is still open. Its
//! flow ("autopilot_get_started") is cancelled when it goes without a run now that saved.
class AutopilotGetStartedState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_MOC_INCLUDE("features/autopilot/state/AutopilotHost.h")
    Q_MOC_INCLUDE("features/autopilot/state/AutopilotPageState.h")
    Q_MOC_INCLUDE("features/autopilot/state/AutopilotWatchPanelModel.h")
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(pellum::autopilot::AutopilotHost* host MEMBER m_host NOTIFY changed)
    Q_PROPERTY(pellum::autopilot::AutopilotPageState* page MEMBER m_page NOTIFY changed)
    //! "settings" or "collections".
    Q_PROPERTY(QString step READ step NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(int cadenceHours READ cadenceHours NOTIFY changed)
    Q_PROPERTY(int catchUp READ catchUp NOTIFY changed)
    //! The workspace's collections in the service's order.
    Q_PROPERTY(QStringList collections READ collections NOTIFY changed)
    //! Some watch of the staged agent is active.
    Q_PROPERTY(bool canRunNow READ canRunNow NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    static constexpr const char* kFlow = "autopilot_get_started";
    static constexpr int kInitialCatchUp = 50;

    explicit AutopilotGetStartedState(QObject* parent = nullptr);
    ~AutopilotGetStartedState() override;

    void classBegin() override {}
    void componentComplete() override;

    const QString& step() const { return m_step; }
    bool busy() const { return m_busy; }
    int cadenceHours() const;
    int catchUp() const { return m_catchUp; }
    QStringList collections() const;
    bool canRunNow() const;
    int revision() const { return m_revision; }
    const std::optional<extraction::ExtractionAgent>& staged() const { return m_staged; }

    Q_INVOKABLE void chooseCadence(int hours);
    Q_INVOKABLE void chooseCatchUp(int count);
    Q_INVOKABLE void next();
    Q_INVOKABLE void back();
    Q_INVOKABLE bool isOn(const QString& collectionUid) const;
    Q_INVOKABLE QString name(const QString& collectionUid) const;
    Q_INVOKABLE void toggleCollection(const QString& collectionUid, bool on);
    //! The watch panel of a collection switched on.
    Q_INVOKABLE pellum::autopilot::AutopilotWatchPanelModel* panelFor(const QString& collectionUid);
    Q_INVOKABLE void runNow();

    void start();
    //! Whether the staged agent was saved and the run asked for.
    Future<bool> save();

signals:
    void changed();
    void closeRequested();

private:
    void stage(extraction::ExtractionAgent agent);
    void viewStep(const QString& step);
    Future<bool> loadRooms();
    extraction::ExtractionAgent withSeenRooms(const extraction::ExtractionAgent& agent) const;
    std::vector<QString> direct() const { return m_direct; }
    std::vector<QString> groupsOrEmpty() const { return m_groups.value_or(std::vector<QString>{}); }

    QPointer<AutopilotHost> m_host;
    QPointer<AutopilotPageState> m_page;
    bool m_started = false;
    QString m_step = QStringLiteral("settings");
    bool m_busy = false;
    int m_catchUp = kInitialCatchUp;
    int m_revision = 0;
    std::optional<extraction::ExtractionAgent> m_staged;
    std::optional<std::vector<QString>> m_groups;
    std::vector<QString> m_direct;
    QHash<QString, AutopilotWatchPanelModel*> m_panels;
    std::unique_ptr<analytics::AnalyticsFlow> m_flow;
};

} // namespace pellum::autopilot
