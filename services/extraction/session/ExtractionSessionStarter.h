#pragma once

#include "core/async/Future.h"
#include "core/utils/IsoTime.h"
#include "services/collection/models/Collection.h"
#include "services/extraction/models/ExtractionJson.h"
#include "services/extraction/models/ExtractionRun.h"
#include "services/extraction/models/ExtractionRunEnums.h"
#include "services/extraction/models/ExtractionStartException.h"
#include "services/extraction/runner/ExtractionWindow.h"

#include <QtCore/QString>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

namespace pellum::extraction {

//! \brief The run record a session starts with: created for a new run, brought up to date
//! for one taken over from another device, and the closing of a taken-over run that has
//! nothing left to read.
class ExtractionSessionStarter
{
public:
    //! Builds a new run's scope object from its chunks.
    using PlanSummary = std::function<Json(const std::vector<ExtractionChunk>&)>;

    struct Ports
    {
        //! Stores a new run: on the backend, then here.
        std::function<Future<void>(ExtractionRunPtr)> startRun;
        //! Saves a closed run (stamping its finish) and reloads the extraction state.
        std::function<Future<void>(ExtractionRunPtr)> finishRun;
        std::function<QString()> newUid;
        WallClock now;
    };

    //! What a start is given.
    struct Start
    {
        std::vector<ExtractionChunk> chunks;
        std::vector<collection::Collection> collections;
        QString organisation;
        std::optional<QString> dorvikRoomId;
        std::optional<QString> runInstructions;
        PlanSummary planSummary;
        //! Extra instruction text by collection name.
        std::map<QString, QString> collectionInstructions;
        //! The run taken over; none for a new run.
        ExtractionRunPtr resume;
        ExtractionTrigger trigger = ExtractionTrigger::agent;
        std::optional<ExtractionWakeReason> wakeReason;
        //! This device, as the room lease holder names it.
        std::optional<QString> device;
        //! The uid of a new run; a fresh one when none.
        std::optional<QString> uid;
    };

    explicit ExtractionSessionStarter(Ports ports);

    //! A new run is created and stored (ExtractionStartException carrying the failure when
    //! that fails); a taken-over run gets its planned chunks added up, its continuation
    //! time and its progress for what this device plans, and is left for the caller to save.
    Future<ExtractionRunPtr> start(Start start) const;
    //! Closes a taken-over run: partial when asked or when chunks failed, else done; the
    //! error given replaces the old one. A failed save is logged and swallowed.
    Future<void> closeResumed(ExtractionRunPtr run, bool partial = false, std::optional<QString> error = {}) const;

    //! {"run_id", "planned": {"messages"}, "remaining": {"messages", "chunks"}, "next": {"messages"}}.
    static Json plannedProgress(const QString& runUid, const std::vector<ExtractionChunk>& chunks);
    //! The progress of a taken-over run for the chunks planned here; a progress without
    //! integer planned and remaining messages stays as it is.
    static Json progressForResume(const Json& progress, const std::vector<ExtractionChunk>& chunks);
    //! "<remaining> of <planned> messages left", or "none".
    static QString progressSummary(const Json& progress);
    //! Per collection: "uid", "name", "instructions" when given under its name, "media".
    static Json collectionsList(const std::vector<collection::Collection>& collections,
                                const std::map<QString, QString>& instructionsByName);

private:
    Ports m_ports;
};

} // namespace pellum::extraction
