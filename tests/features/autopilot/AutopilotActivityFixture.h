/*
 * Connects an AutopilotActivity to plain fields through its ports, so a test sets a field and the
 * activity's next question sees it. The port callbacks read the fields when called, and calls
 * going outward are counted or listed for the test to check. activity() keeps one object for the
 * whole test, while ports() can serve further instances over the same fields. Moving now changes
 * the ages of runs and leases but fires no timer, and advancing clock does the reverse.
 */
#pragma once

// Fake scheduler, extraction service, device and chats behind the autopilot's derived
// state, on a wall clock the test moves and the virtual timer clock.
#include "core/async/Clock.h"
#include "features/autopilot/state/AutopilotActivity.h"
#include "services/extraction/models/ExtractionRunMake.h"

#include <QtCore/QVariantMap>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>

namespace pellum::test {

class AutopilotActivityFixture : public ::testing::Test
{
protected:
    using Instant = utils::Instant;
    using Run = extraction::ExtractionRunPtr;

    //! 2026-03-10 12:00 UTC.
    static Instant base()
    {
        using namespace std::chrono;
        return Instant(sys_days(year(2026) / March / 10) + hours(12));
    }

    //! A manual run of the signed-in user, started a minute before now and running.
    Run run(const QString& uid, std::function<void(extraction::ExtractionRunMake&)> change = {})
    {
        extraction::ExtractionRunMake make;
        make.organisation = QStringLiteral("org-1");
        make.uid = uid;
        make.triggerSource = extraction::ExtractionTrigger::manual;
        make.status = extraction::ExtractionRunStatus::running;
        make.startedAt = now - std::chrono::minutes(1);
        make.heartbeatAt = now;
        make.createdByUid = QStringLiteral("me");
        if (change)
            change(make);
        // The callback reads the fixture's now on each call, so a run made earlier follows later
        // changes of the time.
        auto made = std::make_shared<extraction::ExtractionRun>(std::move(make), [this] { return now; });
        // The list and the caller share one object: setting a status through the returned pointer
        // changes what the runs port hands out.
        runs.push_back(made);
        return made;
    }

    //! An enabled agent watching \a collections.
    void agentOn(const QStringList& collections, std::function<void(extraction::ExtractionAgent::Make&)> change = {})
    {
        extraction::ExtractionAgent::Make make;
        make.uid = QStringLiteral("agent-1");
        make.enabled = true;
        make.cadence = extraction::ExtractionCadence::every6Hours;
        for (const QString& collection : collections) {
            extraction::ExtractionWatch::Make watch;
            watch.collection = collection;
            watch.startFrom = now;
            watch.addedAt = now;
            make.collections.emplace_back(std::move(watch));
        }
        // Runs after the defaults and the watches are filled in, so the callback can override them
        // and index into collections.
        if (change)
            change(make);
        // Replaces an earlier agent entirely; a second call starts again from the defaults and
        // keeps nothing of the first one's lease or watches.
        agent.emplace(QStringLiteral("org-1"), QStringLiteral("me"), std::move(make), [this] { return now; });
    }

    autopilot::AutopilotActivityPorts ports()
    {
        autopilot::AutopilotActivityPorts p;
        p.schedulerStatus = [this] { return status; };
        p.resumptionRun = [this] { return resumption; };
        p.runs = [this] { return runs; };
        // Gives null for a uid that is not in the list, which is how a test plays a run the
        // service has not loaded.
        p.run = [this](const QString& uid) -> Run {
            for (const Run& r : runs) {
                if (r->uid() == uid)
                    return r;
            }
            return nullptr;
        };
        p.agent = [this] { return agent; };
        p.thisDevice = [this] { return device; };
        p.me = [] { return std::optional<QString>(QStringLiteral("me")); };
        p.online = [this] { return online; };
        p.chatsConnected = [this] { return chatsConnected; };
        p.chatsConnectedAt = [this] { return connectedAt; };
        p.collections = [this] { return collections; };
        // Counts the request and gives the prepared answer but adds no run, so a sync here never
        // brings the run that was asked for.
        p.sync = [this] {
            ++syncs;
            return syncAnswer;
        };
        p.stopScheduler = [this](QString from) { schedulerStops << from; };
        p.requestStop = [this](QString runUid) {
            remoteStops << runUid;
            return stopAnswer;
        };
        // Holds a single callback: a second watch would overwrite the first while the count rose
        // to 2. The returned function ends the watch and takes the count down again.
        p.watch = [this](std::function<void()> changed) -> std::function<void()> {
            watcher = std::move(changed);
            ++watching;
            return [this] {
                watcher = {};
                --watching;
            };
        };
        // Each argument fills the first "{}" still in the text. A key without a text comes back
        // with its arguments, as in next_tomorrow{9:00 AM}, so tests can check both without real
        // wording.
        p.text = [this](QString key, QStringList args) {
            if (texts.contains(key)) {
                QString text = texts.value(key).toString();
                for (const QString& arg : args)
                    if (const qsizetype at = text.indexOf(QStringLiteral("{}")); at >= 0)
                        text.replace(at, 2, arg);
                return text;
            }
            return args.isEmpty() ? key : key + QLatin1Char('{') + args.join(QLatin1Char(',')) + QLatin1Char('}');
        };
        // A count of 1 takes the "one" form and other counts take "other". Without forms the count
        // follows the key, as in next_in_hours#2.
        p.plural = [this](QString key, int count) {
            const QVariantMap forms = texts.value(key).toMap();
            if (!forms.isEmpty())
                return forms.value(count == 1 ? QStringLiteral("one") : QStringLiteral("other")).toString().replace(
                    QStringLiteral("{}"), QString::number(count));
            return key + QLatin1Char('#') + QString::number(count);
        };
        p.now = [this] { return now; };
        return p;
    }

    autopilot::AutopilotActivity& activity()
    {
        // Built on first use and then kept, so listeners and time estimators last from one call to
        // the next within a test.
        if (!m_activity)
            m_activity = std::make_unique<autopilot::AutopilotActivity>(ports());
        return *m_activity;
    }

    async::FakeClock clock;
    //! Texts by their dotted keys (a plural as its map of forms); a key not here is its own text.
    QVariantMap texts;
    Instant now = base();
    extraction::ExtractionSchedulerStatus status;
    std::optional<QString> resumption;
    std::vector<Run> runs;
    std::optional<extraction::ExtractionAgent> agent;
    std::optional<QString> device = QStringLiteral("DEV1");
    bool online = true;
    bool chatsConnected = true;
    std::optional<Instant> connectedAt = base() - std::chrono::hours(1);
    std::vector<QString> collections{QStringLiteral("c1"), QStringLiteral("c2")};
    int syncs = 0;
    Future<bool> syncAnswer = Future<bool>::ready(false);
    QStringList schedulerStops;
    QStringList remoteStops;
    Future<void> stopAnswer = Future<void>::ready();
    std::function<void()> watcher;
    int watching = 0;

private:
    // Declared last so that it is destroyed first, while the fields its port callbacks refer to
    // still exist.
    std::unique_ptr<autopilot::AutopilotActivity> m_activity;
};

} // namespace pellum::test
