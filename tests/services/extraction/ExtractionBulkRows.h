#pragma once

#include <functional>
#include <string>

namespace pellum::test {

//! How many rows of each table a bulk seed writes.
struct ExtractionBulkCounts
{
    int runs = 500;
    int changes = 1000;
    int coverage = 5000;
};

//! Writes the rows of \a counts for workspace \a organisation straight into the backend
//! stand-in's tables through \a seed (one SQL text per call): agent runs "bulk-run-<n>",
//! pending changes "bulk-change-<n>" and done coverage "bulk-cov-<n>" over 50 rooms, all of
//! collection "c1", with distinct server times to the microsecond.
void seedExtractionBulk(const std::function<void(const std::string&)>& seed, const std::string& organisation,
                        const std::string& user, ExtractionBulkCounts counts = {});

} // namespace pellum::test
