/*
 * Stands in for the services behind the collection list, so tests can run it without a server or a
 * database. A test sets plain fields on FakeListWorld, passes the result of ports() to the code
 * under test, then reads back the recorded calls, events and messages. The ports read the fields
 * when they are called, so a change made after ports() is seen by the next call. Changes are not
 * announced by themselves: the test calls notify() or the stored watch callbacks.
 */
#pragma once

#include "features/collection/create/CreateCollectionPorts.h"
#include "features/collection/list/CollectionListPorts.h"
#include "services/collection/models/Collection.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pellum::test::collection_feature {

using collection::CollectionListPorts;
using collection::CreateCollectionPorts;

// The prefix is the first two characters of the name in upper case, so "Invoices" gives "IN"; a
// shorter name is used whole. Every collection gets the same organisation.
inline collection::Collection makeCollection(const QString& uid, const QString& name,
                                             const QString& description = QStringLiteral("About it"))
{
    collection::Collection::Make make;
    make.uid = uid;
    make.name = name;
    make.prefix = name.left(2).toUpper();
    make.description = description;
    make.organisation = QStringLiteral("org-1");
    return collection::Collection::make(std::move(make));
}

struct TrackedEvent
{
    std::string name;
    analytics::AnalyticsProperties properties;
};

//! \brief The collection service, review counts, extraction and router a list sees, as
//! plain values a test sets and reads.
struct FakeListWorld
{
    // What the list sees as existing collections; the default delete removes from here.
    std::vector<collection::Collection> collections;
    bool initialized = true;
    bool connected = true;
    std::function<Future<void>()> initialize = [] { return Future<void>::ready(); };
    std::function<Future<bool>()> sync = [] { return Future<bool>::ready(false); };
    std::function<Future<int>(QString)> count = [](QString) { return Future<int>::ready(0); };
    // Empty by default, which makes the delete port remove the collection itself. A function set
    // here replaces that removal, so a test can return a failed or pending future and the
    // collection stays unless the function removes it.
    std::function<Future<void>(QString)> deleteCollection;
    std::map<std::string, std::function<void()>> listeners;
    QHash<QString, int> unreviewed;
    // Holds one callback, set when the list starts watching and emptied when it stops. Check it
    // before calling, since calling an empty std::function throws.
    std::function<void()> unreviewedChanged;
    // Uids that count as having an autopilot watch, kept apart from those it is on for. Forgetting
    // a watch does not change this list.
    QStringList watched;
    //! The collections the autopilot is on for, and the watch the list set on its settings.
    QStringList autopilotOnFor;
    std::function<void()> autopilotChanged;
    std::function<Future<void>(QString, QSet<QString>)> forget;
    std::vector<QString> opened;
    std::vector<TrackedEvent> events;
    std::vector<QString> warnings;
    std::vector<QString> errors;
    int syncs = 0;
    int contactSyncs = 0;
    int extractionSyncs = 0;
    // Deletes and forgotten watches share this one log, so a test can check their order.
    std::vector<QString> calls;

    // The returned functions hold a pointer to this object, so it must outlive them and stay at
    // the same address.
    CollectionListPorts ports()
    {
        CollectionListPorts p;
        p.collections = [this] { return collections; };
        p.isInitialized = [this] { return initialized; };
        p.initialize = [this] {
            Future<void> started = initialize();
            return started;
        };
        // Listeners are keyed by name: setting the same name again replaces the earlier callback.
        p.setListener = [this](const std::string& name, std::function<void()> callback) { listeners[name] = callback; };
        p.removeListener = [this](const std::string& name) { listeners.erase(name); };
        p.countRecords = [this](QString uid) { return count(uid); };
        p.syncs.collections = [this] {
            // Counted before the sync runs, so a sync that fails or never finishes is counted too.
            ++syncs;
            return sync();
        };
        p.deleteCollection = [this](QString uid) -> Future<void> {
            // Logged before the outcome is known, so a failed delete also leaves an entry.
            calls.push_back(QStringLiteral("delete ") + uid);
            if (deleteCollection)
                return deleteCollection(uid);
            std::erase_if(collections, [&](const auto& c) { return c.uid() == uid; });
            return Future<void>::ready();
        };
        p.isConnected = [this] { return connected; };
        p.open = [this](QString location) { opened.push_back(location); };
        p.syncs.extractionInitialized = [] { return true; };
        p.syncs.extraction = [this] {
            ++extractionSyncs;
            return Future<bool>::ready(false);
        };
        p.syncs.contacts = [this] {
            ++contactSyncs;
            return Future<bool>::ready(true);
        };
        p.unreviewedCounts = [this] { return unreviewed; };
        p.watchUnreviewedCounts = [this](std::function<void()> changed) {
            unreviewedChanged = changed;
            return std::function<void()>([this] { unreviewedChanged = nullptr; });
        };
        p.autopilotWatches = [this](QString uid) { return watched.contains(uid); };
        p.forgetAutopilotWatch = [this](QString uid, QSet<QString> existing) -> Future<void> {
            // Records the uid and the size of the set passed along, for example "forget c1 of 2".
            calls.push_back(QStringLiteral("forget ") + uid + QStringLiteral(" of ") + QString::number(existing.size()));
            return forget ? forget(uid, existing) : Future<void>::ready();
        };
        p.autopilotOn = [this](QString uid) { return autopilotOnFor.contains(uid); };
        p.watchAutopilot = [this](std::function<void()> changed) {
            autopilotChanged = changed;
            return std::function<void()>([this] { autopilotChanged = nullptr; });
        };
        p.track = [this](analytics::AnalyticsEvent tracked, const analytics::AnalyticsProperties& properties) {
            // Events are stored under their wire names, so tests compare the text that analytics
            // uses and not the enum.
            const std::string event = analytics::wireName(tracked).toStdString();
            events.push_back({event, properties});
        };
        p.showWarning = [this](QString text) { warnings.push_back(text); };
        p.showError = [this](QString text) { errors.push_back(text); };
        // Returns the key as the text, so tests match on keys and do not depend on translations.
        p.text = [](QString key) { return key; };
        return p;
    }

    void notify()
    {
        // Iterates over a copy because a callback may add or remove listeners, which could
        // invalidate the iterator of the live map. A listener removed during the round is still
        // called in it, and one added waits for the next.
        const auto copy = listeners;
        for (const auto& [name, callback] : copy)
            callback();
    }
    // Names in the order they were tracked, repeats included, for checks that do not need the
    // properties.
    std::vector<std::string> eventNames() const
    {
        std::vector<std::string> names;
        for (const TrackedEvent& e : events)
            names.push_back(e.name);
        return names;
    }
};

} // namespace pellum::test::collection_feature
