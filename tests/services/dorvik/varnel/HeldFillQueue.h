#pragma once

// A fill queue over sessions of one run each that end when the test lets them: what the
// tests of held fills and of the fill views start their fills through.
#include "core/async/Future.h"
#include "core/utils/IsoTime.h"
#include "services/extraction/models/ExtractionRunMake.h"
#include "services/extraction/runner/ExtractionFill.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

namespace pellum::dorvik::varnel::test {

//! A session of one run, in \a status with \a progress, that ends when the test lets it.
class HeldSession : public extraction::ExtractionCycleSession
{
public:
    explicit HeldSession(QString runUid, extraction::ExtractionRunStatus status = extraction::ExtractionRunStatus::done,
                         const char* progress = "null")
    {
        extraction::ExtractionRunMake make;
        make.organisation = QStringLiteral("org");
        make.uid = std::move(runUid);
        make.triggerSource = extraction::ExtractionTrigger::manual;
        make.status = status;
        make.startedAt = utils::nowInstant();
        make.progress = extraction::Json::parse(progress);
        m_run = std::make_shared<extraction::ExtractionRun>(std::move(make), [] { return utils::nowInstant(); });
    }

    extraction::ExtractionRunPtr run() const override { return m_run; }
    int stepsTaken() const override { return 0; }
    bool yielded() const override { return false; }
    bool hasChunksLeft() const override { return false; }
    Future<void> stop() override { return Future<void>::ready(); }
    Future<void> runToEnd(extraction::ExtractionCycleCallbacks) override { return m_end.future(); }

    //! Lets the session end; once is enough.
    void end()
    {
        if (!m_end.isCompleted())
            m_end.complete();
    }

private:
    extraction::ExtractionRunPtr m_run;
    Completer<void> m_end;
};

//! A fill queue whose every launch is a new session made by \a makeSession and kept in
//! \a sessions, its steps applied as they are and its runs synchronised at once.
inline std::unique_ptr<extraction::ExtractionFillQueue>
heldFillQueue(std::vector<std::shared_ptr<HeldSession>>& sessions,
              std::function<std::shared_ptr<HeldSession>(QString runUid)> makeSession =
                  [](QString runUid) { return std::make_shared<HeldSession>(std::move(runUid)); })
{
    extraction::ExtractionFillQueue::Ports q;
    q.launcher = [&sessions, makeSession](extraction::ExtractionFillRequest request) {
        auto session = makeSession(QStringLiteral("run-%1").arg(sessions.size() + 1));
        sessions.push_back(session);
        extraction::ExtractionFillLaunch launch;
        launch.session = session;
        launch.collections = request.collections;
        return Future<extraction::ExtractionFillLaunch>::ready(std::move(launch));
    };
    q.autoApply = [](extraction::ExtractionRunResult, extraction::ExtractionRunPtr) {
        return Future<extraction::ExtractionAutoStep>::ready({});
    };
    q.syncRuns = [] { return Future<void>::ready(); };
    return std::make_unique<extraction::ExtractionFillQueue>(std::move(q));
}

} // namespace pellum::dorvik::varnel::test
