/*
 * Builds a real host and real page states over fake ports that write down what they are asked and
 * answer from fields the test sets. The loads hand out futures of completers held here, so a load
 * stays open until the test completes it, one by one or through finishLoads(). The host is made
 * once, on the first call of host(), and shared by the pages a test opens. The ports refer back to
 * the fixture, so tests may change answers such as the counts or the confirm answer at any moment
 * and the next call sees them.
 */
#pragma once

// The autopilot page's host over the fake activity of AutopilotActivityFixture and fake
// chats, extraction loads, collections, review counts, questions and analytics.
#include "features/autopilot/state/AutopilotHost.h"
#include "features/autopilot/state/AutopilotPageState.h"
#include "features/autopilot/review/ReviewPrompts.h"
#include "tests/features/autopilot/AutopilotActivityFixture.h"

#include <deque>
#include <map>

namespace pellum::test {

class AutopilotPageFixture : public AutopilotActivityFixture
{
protected:
    autopilot::AutopilotPagePorts pagePorts()
    {
        autopilot::AutopilotPagePorts p;
        // The two kinds of rooms have their own completers, so a test can end or fail one while
        // the other stays open.
        p.visibleRooms = [this](bool direct) {
            calls << (direct ? QStringLiteral("rooms direct") : QStringLiteral("rooms groups"));
            Completer<std::vector<QString>>& c = direct ? directRooms : groupRooms;
            return c.future();
        };
        p.initializeExtraction = [this] {
            calls << QStringLiteral("initialize");
            return initialized.future();
        };
        // This step is ready at once with true, so what follows the extraction load needs no
        // further help from the test once initialized completes.
        p.syncExtraction = [this] {
            calls << QStringLiteral("sync extraction");
            return Future<bool>::ready(true);
        };
        p.syncCollections = [this] {
            calls << QStringLiteral("sync collections");
            return collectionsSynced.future();
        };
        p.wake = [this] { calls << QStringLiteral("wake"); };
        p.runNow = [this](QString from) {
            calls << QStringLiteral("run now");
            runFrom << from;
            return Future<void>::ready();
        };
        p.unreviewedCounts = [this] { return unreviewed; };
        // One slot holds the callback: a later registration replaces an earlier one, and the
        // returned function empties the slot. Tests read an empty slot as proof that a page let
        // go.
        p.watchUnreviewed = [this](std::function<void()> changed) -> std::function<void()> {
            unreviewedChanged = std::move(changed);
            return [this] { unreviewedChanged = {}; };
        };
        // Listeners are kept by name, so registering a name again replaces the callback that was
        // there. Removing a name that is absent changes nothing.
        p.setListener = [this](std::string name, std::function<void()> callback) {
            listeners[name] = std::move(callback);
        };
        p.removeListener = [this](std::string name) { listeners.erase(name); };
        // The question is copied into the record before it is moved on to the prompts; the other
        // order would record an emptied question.
        p.confirm = [this](autopilot::ReviewQuestion question) {
            questions.push_back(question);
            return prompts ? prompts->confirm(std::move(question)) : Future<bool>::ready(confirmAnswer);
        };
        p.tabViewed = [this](QString entry, QString tab) { views << entry + QLatin1Char(' ') + tab; };
        p.createCollection = [this] { calls << QStringLiteral("create collection"); };
        p.navigate = [this](QString location) { calls << QStringLiteral("go ") + location; };
        p.detailsOpened = [this](QString surface, QString state) {
            views << QStringLiteral("details ") + surface + QLatin1Char(' ') + state;
        };
        return p;
    }

    autopilot::AutopilotHost& host()
    {
        // Made late, so a test can set up its fakes before the host exists.
        if (!m_host)
            m_host = std::make_unique<autopilot::AutopilotHost>(activity(), pagePorts());
        return *m_host;
    }

    //! A page state over the host, started as QML starts it.
    std::unique_ptr<autopilot::AutopilotPageState> page(const QString& tab = {}, const QString& entry = {},
                                                        const QString& collection = {})
    {
        auto state = std::make_unique<autopilot::AutopilotPageState>();
        // A QML engine calls classBegin() before it sets properties and componentComplete() after
        // them. Keeping that order here gives the state its host, tab, entry and collection
        // together before it starts.
        state->classBegin();
        state->setHost(&host());
        state->setInitialTab(tab);
        state->setEntryPoint(entry);
        state->setCollection(collection);
        state->componentComplete();
        return state;
    }

    //! Ends every load the page started, successfully.
    void finishLoads(std::vector<QString> groups = {QStringLiteral("!g1:x")},
                     std::vector<QString> direct = {QStringLiteral("!d1:x")})
    {
        // Code that waits on these futures may run on a later turn of the event loop, so tests
        // that read the outcome directly call settle() afterwards.
        groupRooms.complete(std::move(groups));
        directRooms.complete(std::move(direct));
        initialized.complete();
        collectionsSynced.complete();
    }

    QStringList calls;
    //! Where each run now was asked from.
    QStringList runFrom;
    QStringList views;
    Completer<std::vector<QString>> groupRooms;
    Completer<std::vector<QString>> directRooms;
    Completer<void> initialized;
    Completer<void> collectionsSynced;
    // Unreviewed drafts by collection uid. Changing the map tells nobody; the test calls
    // unreviewedChanged() to announce it.
    QHash<QString, int> unreviewed;
    std::function<void()> unreviewedChanged;
    std::map<std::string, std::function<void()>> listeners;
    std::deque<autopilot::ReviewQuestion> questions;
    // The answer given to each question while prompts is null; with prompts set, the answer comes
    // from them.
    bool confirmAnswer = true;
    //! When set, the questions go to these prompts (and the view that shows them).
    autopilot::ReviewPrompts* prompts = nullptr;

private:
    // Declared last, so it is destroyed first, while the completers and records its ports refer to
    // still exist.
    std::unique_ptr<autopilot::AutopilotHost> m_host;
};

} // namespace pellum::test
