#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>

namespace pellum::backend {

class ProcedureRegistry;

//! How the backend numbers records; tests move the numbers past what a double holds
//! exactly and have them sent as JSON text.
struct RecordNumbering
{
    //! The smallest `id` and `seq_no` a new record gets (0: the next free ones).
    std::int64_t floor = 0;
    //! Answers carry `id` and `seq_no` of record rows as JSON text instead of numbers.
    bool asText = false;
};

//! v1_records_page, v1_records_push, v1_records_accept, v1_records_reject and
//! collections_create_bulk. Each call runs in one transaction: it is stored whole or not
//! at all before its answer leaves. \a numbering must outlive \a registry.
void addCollectionProcedures(ProcedureRegistry& registry, const RecordNumbering& numbering);

//! Writes `id` and `seq_no` of every record row in \a answer (rows, the "record" of
//! outcome objects, lists of either) as JSON text.
void recordNumbersAsText(nlohmann::json& answer);

} // namespace pellum::backend
