#pragma once

#include "services/analytics/models/AnalyticsFlow.h"
#include "core/async/Future.h"
#include "services/extraction/models/ExtractionAgent.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtQml/QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace pellum::autopilot {

class AutopilotHost;
class AutopilotPageState;
class AutopilotWatchPanelModel;

//! \brief The set-up of the autopilot for one collection: a staged copy of the user's
//! agent with the collection's watch switched on, edited through the watch panel and saved
//! on confirm; no run is asked for.
//!
//! It starts once QML has set its inputs. The chats come from the page; when the page has
//! not loaded the group chats, confirm loads them first, so the watch's seen chats are
//! never saved without them, and fails when they cannot be had. A failed save is logged and
//! shown in the root view's message bars, whether or not the dialog is still open, and the
//! staged agent stays for another confirm. Its flow ("autopilot_setup") is cancelled when
//! it goes without a confirm that saved.
class AutopilotSetupState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_MOC_INCLUDE("features/autopilot/state/AutopilotHost.h")
    Q_MOC_INCLUDE("features/autopilot/state/AutopilotPageState.h")
    Q_MOC_INCLUDE("features/autopilot/state/AutopilotWatchPanelModel.h")
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(pellum::autopilot::AutopilotHost* host MEMBER m_host NOTIFY changed)
    Q_PROPERTY(pellum::autopilot::AutopilotPageState* page MEMBER m_page NOTIFY changed)
    Q_PROPERTY(QString collection MEMBER m_collection NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(pellum::autopilot::AutopilotWatchPanelModel* panel READ panel NOTIFY changed)

public:
    static constexpr const char* kFlow = "autopilot_setup";

    explicit AutopilotSetupState(QObject* parent = nullptr);
    ~AutopilotSetupState() override;

    void classBegin() override {}
    void componentComplete() override;

    bool busy() const { return m_busy; }
    QString name() const;
    AutopilotWatchPanelModel* panel() const { return m_panel; }
    const std::optional<extraction::ExtractionAgent>& staged() const { return m_staged; }

    //! Stages the agent and starts the flow; QML calls it through componentComplete.
    void start();
    //! Saves the staged agent; asks the view to close once it is saved.
    Q_INVOKABLE void confirm();
    //! Whether the staged agent was saved.
    Future<bool> save();

signals:
    void changed();
    void closeRequested();

private:
    void stage(extraction::ExtractionAgent agent);
    void setBusy(bool busy);

    QPointer<AutopilotHost> m_host;
    QPointer<AutopilotPageState> m_page;
    QString m_collection;
    bool m_busy = false;
    bool m_started = false;
    std::optional<extraction::ExtractionAgent> m_staged;
    AutopilotWatchPanelModel* m_panel = nullptr;
    std::unique_ptr<analytics::AnalyticsFlow> m_flow;
};

} // namespace pellum::autopilot
