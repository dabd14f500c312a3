#pragma once

// One device's extraction sessions over the real stand-ins: chunks read from a chat store,
// sent through the runner to the model stand-in (OpenAI format) and committed to the
// backend stand-in through the extraction repository. Shared by the cycle tests and the
// cycle benchmark.
#include "core/async/Future.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/chat/data/tables/ChatEventDataAccess.h"
#include "services/collection/models/Collection.h"
#include "services/dorvik/inference/rest/AgentLoop.h"
#include "services/extraction/models/AiCommitPayload.h"
#include "services/extraction/models/ContactStaging.h"
#include "services/extraction/models/ExtractionUpdateFilter.h"
#include "services/extraction/runner/ExtractionRunner.h"
#include "services/extraction/runner/ExtractionScopeResolver.h"
#include "services/extraction/session/ExtractionLauncher.h"

#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pellum::extraction {
class ExtractionRepository;
}

namespace pellum::test {

//! \brief The launcher and runner ports of this device against the stand-ins, with what
//! they did counted (runs started and saved, claims, commits).
//!
//! What it reaches is read again at every call, so a test may set it up after making it.
class CycleStandIn
{
public:
    struct Reach
    {
        //! The chat store the chunks are read from.
        std::function<chat::ChatEventDataAccess*()> events;
        //! The model stand-in's base address ("http://127.0.0.1:port").
        std::function<std::string()> modelUrl;
        std::function<QString()> organisation;
        //! The signed-in member.
        std::function<std::optional<QString>()> member;
        //! The current extraction repository.
        std::function<extraction::ExtractionRepository&()> repository;
    };

    explicit CycleStandIn(Reach reach);

    //! The coverage of the extraction repository (initialised first) and the chat store.
    extraction::ExtractionScopeStores stores();
    Future<extraction::ExtractionCoverageDataAccess*> readyCoverage();

    //! The runner over the chat store, the model stand-in and the backend's commit; its
    //! drafts are records of \a room.
    extraction::ExtractionRunnerPorts runnerPorts(QString room);
    //! The launcher over the repository, the stores and \a room's runner.
    extraction::ExtractionLauncher launcher(QString room);
    //! A scheduled run of m_collection over \a rooms from two hours ago; carrying \a resume on.
    extraction::ExtractionLauncher::Launch backgroundLaunch(const std::vector<QString>& rooms,
                                                           extraction::ExtractionRunPtr resume = nullptr) const;

    //! Keeps \a run among `runs` and saves it (an ended run counts in `endSaves`).
    Future<void> save(extraction::ExtractionRunPtr run);
    //! The backend's row of \a run, claimed (null when the backend has none).
    Future<extraction::ExtractionRunPtr> claim(extraction::ExtractionRunPtr run);
    //! Commits one chunk to the backend and mirrors the answer here.
    Future<extraction::ExtractionCommitOutcome> commit(QString run, extraction::AiCommitPayload payload,
                                                       std::vector<extraction::ExtractionCoverage> coverage,
                                                       std::vector<extraction::ExtractionRoomState> states);

    collection::Collection m_collection;
    //! The collection model's defaults.
    std::shared_ptr<const collection::CollectionEnvironment> m_environment = std::make_shared<const collection::CollectionEnvironment>();
    extraction::ExtractionUpdateFilter m_filter{m_environment};
    std::shared_ptr<extraction::ContactStaging> m_staging;
    //! Runs by uid as last started, claimed or saved.
    std::map<QString, extraction::ExtractionRunPtr> runs;
    //! The uids of the runs started, in order.
    std::vector<QString> launched;
    int commits = 0;
    int claims = 0;
    //! Saves of a run that is no longer running.
    int endSaves = 0;

private:
    extraction::ExtractionRepository& repository();
    static Future<dorvik::AgentRunResult> runLoop(std::shared_ptr<dorvik::AgentLoop> loop,
                                                  dorvik::ConversationPtr conversation);

    Reach m_reach;
};

} // namespace pellum::test
