#pragma once

#include "core/async/Future.h"
#include "core/utils/IsoTime.h"
#include "features/autopilot/review/ReviewActions.h"
#include "features/autopilot/state/AutopilotWatchPanelState.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/scheduler/AutopilotAnalytics.h"
#include "services/analytics/models/AnalyticsTrack.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace pellum::autopilot {

class AutopilotActivity;
class AutopilotChoices;

//! The chat list's group chats and direct chats, as the chat service lists them.
struct AutopilotRooms
{
    std::vector<QString> groups;
    std::vector<QString> direct;
};

//! \brief What the autopilot page needs of the chats, the extraction service and scheduler,
//! the collections, the review and the root view, besides the activity.
struct AutopilotPagePorts
{
    // --- required ---

    //! The visible group chats (false) or direct chats (true), in chat-list order.
    std::function<Future<std::vector<QString>>(bool direct)> visibleRooms;
    std::function<Future<void>()> initializeExtraction;
    std::function<Future<bool>()> syncExtraction;
    std::function<Future<void>()> syncCollections;
    //! Wakes the scheduler for a check (not a manual run).
    std::function<void()> wake;
    //! A manual run now (the scheduler's run-now), asked from the place \a from names.
    std::function<Future<void>(QString from)> runNow;
    //! The collection uid to the number of the user's items awaiting review.
    std::function<QHash<QString, int>()> unreviewedCounts;
    //! Calls \a changed on every change of the counts; the answer ends that.
    std::function<std::function<void()>(std::function<void()> changed)> watchUnreviewed;
    //! Registers \a callback under \a name with the collection service (a second
    //! registration under the same name replaces the first); removeListener drops it.
    std::function<void(std::string name, std::function<void()> callback)> setListener;
    std::function<void(std::string name)> removeListener;
    //! A yes-or-no question in the root view; false when dismissed or no root view is there.
    std::function<Future<bool>(ReviewQuestion question)> confirm;
    //! The page was viewed: the entry point as one of the known values and the tab's name.
    std::function<void(QString entryPoint, QString tab)> tabViewed;

    // --- optional ---

    //! Opens the create-collection form from the empty page.
    std::function<void()> createCollection;
    //! Goes to a route of the shell ("/home/autopilot?tab=history").
    std::function<void(QString location)> navigate;
    //! The status details were opened from \a surface while the autopilot was \a state.
    std::function<void(QString surface, QString state)> detailsOpened;
    //! A collection's name; the uid stands in without it.
    std::function<QString(QString collectionUid)> collectionName;
    //! Saves the autopilot settings and answers them as saved. Without it no card saves.
    std::function<Future<extraction::ExtractionAgent>(extraction::ExtractionAgent agent)> saveAgent;
    //! A new agent of the current workspace and the signed-in user; none outside one.
    std::function<std::optional<extraction::ExtractionAgent>()> newAgent;
    //! The rooms with these ids that the chat list knows, for a watch's picked chats.
    std::function<Future<std::map<QString, PickedRoom>>(QSet<QString> ids)> fetchRooms;
    //! The visible chats in the chat list's order, which the watch panel's chat picker lists.
    std::function<Future<std::vector<QString>>()> chatRoomIds;
    //! A chat picker of its own for a watch's rule, starting from \a initial; none when
    //! dismissed. Without it the watch panel shows its own picker over `chatRoomIds` and
    //! `fetchRooms`; without those either, the rules that pick chats are not offered.
    std::function<Future<std::optional<std::vector<PickedRoom>>>(extraction::ExtractionWatchRule rule,
                                                                std::vector<PickedRoom> initial)>
        pickChats;
    //! An error message bar in the root view.
    std::function<void(QString text)> showError;
    //! A collection's autopilot setting changed from a card.
    std::function<void(extraction::AutopilotSettingUpdate update)> settingChanged;
    //! The autopilot was switched on for a collection from \a entryPoint.
    std::function<void(QString collectionUid, QString entryPoint)> switchedOn;
    //! One event of a set-up flow with its properties.
    analytics::AnalyticsTrack flowEvent;
    //! The autopilot was switched off for a collection whose watch was added at \a addedAt.
    std::function<void(QString collectionUid, std::optional<utils::Instant> addedAt)> switchedOff;
};

//! \brief The program's autopilot for its views: the activity, the page's ports and the
//! highlight and scroll requests that outlive any one page.
//!
//! `scrollTo` keeps the collection to scroll to and tells a page that is shown at once; a
//! page made later finds it when it starts.
class AutopilotHost : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the program")

public:
    //! ArgumentError naming every required port that is unset.
    AutopilotHost(AutopilotActivity& activity, AutopilotPagePorts ports, QObject* parent = nullptr);

    AutopilotActivity& activity() const { return m_activity; }
    const AutopilotPagePorts& ports() const { return m_ports; }

    //! A text of the table, with its "{}" filled by \a arg when one is given.
    Q_INVOKABLE QString t(const QString& key, const QString& arg = {}) const;
    //! The plural form of \a key for \a count.
    Q_INVOKABLE QString plural(const QString& key, int count) const;

    //! Whether the autopilot works anywhere now.
    Q_INVOKABLE bool running() const;
    //! The progress of the run in hand from 0 to 1; 0 while none is known.
    Q_INVOKABLE double currentProgress() const;
    //! The mascot's mood (BuddyItem::Mood) for the autopilot's icon of \a collectionUid (every
    //! collection when empty): moving while it works on it, "on" when \a showOn and it is on.
    Q_INVOKABLE int buddyMood(const QString& collectionUid, bool showOn) const;
    //! Where the status details open under \a anchor in an overlay \a width wide.
    Q_INVOKABLE QPointF detailsPlace(const QRectF& anchor, double width, bool rightToLeft) const;
    //! Reports that the status details opened from \a surface.
    Q_INVOKABLE void detailsOpened(const QString& surface) const;
    //! The settings menus of the autopilot's dialogs, each entry {value, label}: the
    //! cadence in hours, and the past messages per chat.
    Q_INVOKABLE QVariantList cadenceMenu() const;
    Q_INVOKABLE QVariantList catchUpMenu() const;
    Q_INVOKABLE QString cadenceText(int hours) const;
    Q_INVOKABLE QString catchUpText(int count) const;
    //! The labels of the autopilot's choices in the program's texts.
    AutopilotChoices choices() const;
    //! The user's agent, or a new one of the workspace and the user; none outside one.
    std::optional<extraction::ExtractionAgent> agentOrNew() const;
    //! Logs a failed save of the agent and, when \a show, tells the user in the root view.
    void saveFailed(std::exception_ptr error, bool show = true) const;
    //! The group chats and the direct chats, both asked for at once.
    Future<AutopilotRooms> visibleRooms() const;
    //! The collection's name, or its uid without a name port.
    Q_INVOKABLE QString collectionName(const QString& collectionUid) const;

    //! Asks the autopilot page to show the collections tab scrolled to \a collectionUid.
    Q_INVOKABLE void scrollTo(const QString& collectionUid);
    const std::optional<QString>& pendingScrollTarget() const { return m_pendingScroll; }
    //! The page whose collections listener is registered now: a page made anew registers
    //! under the same name before the one it replaces goes, and only the last may remove it.
    QObject* collectionsListener() const { return m_collectionsListener; }
    void setCollectionsListener(QObject* page) { m_collectionsListener = page; }
    void clearPendingScrollTarget() { m_pendingScroll.reset(); }

signals:
    void scrollRequested();

private:
    AutopilotActivity& m_activity;
    AutopilotPagePorts m_ports;
    std::optional<QString> m_pendingScroll;
    QPointer<QObject> m_collectionsListener;
};

} // namespace pellum::autopilot
