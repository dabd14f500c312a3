#pragma once

#include "core/async/Future.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/scheduler/AutopilotAnalytics.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace pellum::autopilot {

class AutopilotHost;
class AutopilotPageState;
class AutopilotWatchPanelModel;

//! \brief One card of the autopilot page's collections tab: whether the autopilot watches
//! the collection, its switch and the saves of its settings.
//!
//! The switch turns a watched collection off at once and saves; an unwatched one is turned
//! on only through the set-up. Each settings change is saved at once; while a save runs the
//! switch and the settings offer nothing. A failed save is logged, shows an error bar and
//! leaves the settings shown as they were (nothing was published).
class AutopilotCollectionCardState : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("features/autopilot/state/AutopilotHost.h")
    Q_MOC_INCLUDE("features/autopilot/state/AutopilotPageState.h")
    Q_MOC_INCLUDE("features/autopilot/state/AutopilotWatchPanelModel.h")
    QML_ELEMENT
    Q_PROPERTY(pellum::autopilot::AutopilotHost* host READ host WRITE setHost NOTIFY hostChanged)
    Q_PROPERTY(QString collection READ collection WRITE setCollection NOTIFY changed)
    Q_PROPERTY(bool on READ on NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    //! Whether the switch does anything now.
    Q_PROPERTY(bool switchEnabled READ switchEnabled NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    //! The page whose chats a preview starts from.
    Q_PROPERTY(pellum::autopilot::AutopilotPageState* page READ page WRITE setPage NOTIFY changed)
    //! The settings offer their actions: on, not saving and the chats loaded.
    Q_PROPERTY(bool settingsEnabled READ settingsEnabled NOTIFY changed)
    //! Whether the view can open the set-up (it answers `setUpRequested`).
    Q_PROPERTY(bool canSetUp MEMBER m_canSetUp NOTIFY changed)
    //! The watch panel of the shown watch (the preview's while off, which takes no edits);
    //! made once the card has its host.
    Q_PROPERTY(pellum::autopilot::AutopilotWatchPanelModel* panel READ panel NOTIFY changed)

public:
    explicit AutopilotCollectionCardState(QObject* parent = nullptr);
    ~AutopilotCollectionCardState() override;

    AutopilotHost* host() const { return m_host; }
    void setHost(AutopilotHost* host);
    const QString& collection() const { return m_collection; }
    void setCollection(const QString& uid);

    //! The agent exists and is on for the collection.
    bool on() const;
    bool saving() const { return m_saving; }
    bool switchEnabled() const;
    QString name() const;
    //! The collection's watch while the autopilot is on for it; null otherwise. Valid until
    //! the next call.
    const extraction::ExtractionWatch* watch() const;

    AutopilotPageState* page() const { return m_page; }
    void setPage(AutopilotPageState* page);
    bool settingsEnabled() const;
    AutopilotWatchPanelModel* panel() const { return m_panel; }

    //! The switch: off saves the collection's watch inactive; on opens the set-up.
    Q_INVOKABLE void toggle(bool on);
    Q_INVOKABLE void openSetUp();

    //! Switches the collection off: the saved agent, or none (no agent, or a failed save).
    Future<std::optional<extraction::ExtractionAgent>> switchOff();
    //! A new agent from the settings: reports at most one changed setting, then saves.
    Future<std::optional<extraction::ExtractionAgent>> changeSettings(extraction::ExtractionAgent next);

    //! The one setting change reported for a move from \a before to \a after (either
    //! missing): the approval, else the rule, else the number of picks under a picking
    //! rule, else the past messages; none when none of these differ.
    static std::optional<extraction::AutopilotSettingUpdate> settingChange(const QString& collection,
                                                                           const extraction::ExtractionWatch* before,
                                                                           const extraction::ExtractionWatch* after);

signals:
    void hostChanged();
    void changed();
    //! The view is to open the set-up of the collection.
    void setUpRequested();

private:
    Future<std::optional<extraction::ExtractionAgent>> save(extraction::ExtractionAgent agent);
    void setSaving(bool saving);
    void listen();
    void unlisten();
    void refreshPanel();

    QPointer<AutopilotHost> m_host;
    QPointer<AutopilotPageState> m_page;
    QString m_collection;
    bool m_saving = false;
    bool m_canSetUp = false;
    int m_listener = 0;
    AutopilotWatchPanelModel* m_panel = nullptr;
    //! The agent the last `watch` was read from, which the answer points into.
    mutable std::optional<extraction::ExtractionAgent> m_shownAgent;
};

} // namespace pellum::autopilot
