#pragma once

#include "services/extraction/models/ExtractionAgentEnums.h"
#include "services/extraction/models/ExtractionJson.h"

#include <QtCore/QString>

#include <optional>

namespace pellum::extraction {

//! \brief The agent lease this device holds, kept across restarts under the app setting
//! "autopilot_saved_agent_lease": the workspace, the lease token and, once a cycle has
//! started its run, that run's uid.
struct ExtractionAgentLease
{
    QString org;
    QString token;
    std::optional<QString> run;

    //! {"org":…,"token":…,"run":… or null}, in this order.
    QString toJsonString() const;
    //! The lease of \a text; none for no text, malformed JSON, a non-object, an `org` or
    //! `token` that is not text, or a `run` that is neither text nor null. Never fails.
    static std::optional<ExtractionAgentLease> tryParse(const std::optional<QString>& text);

    bool operator==(const ExtractionAgentLease&) const = default;
};

//! \brief The backend's answer to a claim of the agent lease.
struct ExtractionAgentClaim
{
    ExtractionAgentClaimReason reason = ExtractionAgentClaimReason::noAgent;
    //! The device that holds the lease.
    std::optional<QString> leaseDevice;
    //! A run left under way for this agent, which the claimer carries on.
    std::optional<QString> runUid;

    //! `reason`, `lease_device`, `run_uid`; an empty answer (null or {}) reads as
    //! `noAgent` with neither device nor run. FormatError for another kind of answer or a
    //! key of the wrong kind.
    static ExtractionAgentClaim fromJson(const Json& answer);

    bool operator==(const ExtractionAgentClaim&) const = default;
};

//! \brief The backend's answer to a renewal of the agent lease.
struct ExtractionAgentRenewal
{
    //! The lease is still held.
    bool ok = false;
    //! Another device asked for a hand-over.
    bool handoffRequested = false;

    //! Each flag is true only when its key holds the boolean true.
    static ExtractionAgentRenewal fromJson(const Json& answer);

    bool operator==(const ExtractionAgentRenewal&) const = default;
};

} // namespace pellum::extraction
