#pragma once

namespace pellum::backend {

class ProcedureRegistry;
struct RecordNumbering;

//! What tests may change about the extraction procedures.
struct ExtractionSwitches
{
    //! A recorded stop makes the holder's next agent renewal answer "ok": false.
    bool stopEndsRenewal = true;
};

//! The agent lease (v1_extraction_claim_agent, v2_extraction_renew_agent,
//! v1_extraction_release_agent), the room leases (v1_extraction_claim_room_leases,
//! v1_extraction_renew_room_leases, v1_extraction_release_room_leases),
//! v1_extraction_close_stale_runs and v1_extraction_request_stop. Each call is one
//! transaction. \a switches and \a numbering must outlive \a registry.
void addExtractionProcedures(ProcedureRegistry& registry, const ExtractionSwitches& switches,
                             const RecordNumbering& numbering);

//! v2_extraction_commit_chunk and v1_ai_chat_commit: a chunk's records, updates, contacts,
//! coverage and room states stored in one transaction, or refused whole with the hint
//! "extraction_lease_lost" when the run lost its agent or room lease. New records take
//! their numbers from \a numbering, and answers write them as it says. A record uid that
//! is stored already answers "exists" with its row when it is the same record (same
//! workspace and collection), else "conflict".
void addExtractionCommitProcedures(ProcedureRegistry& registry, const RecordNumbering& numbering);

} // namespace pellum::backend
