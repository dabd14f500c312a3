// A record search of the Orders collection for the assistant's tests.
#pragma once

#include "services/dorvik/agents/RecordSearch.h"
#include "tests/services/dorvik/FakeRecordLookups.h"
#include "tests/services/dorvik/varnel/VarnelEditFixtures.h"
#include "tests/support/AsyncTestUtils.h"

namespace pellum::assistant::test {

//! A search \a id of the Orders collection, "from Anna", that \a count of its records match.
inline dorvik::RecordSearch ordersSearch(const char* id, int count)
{
    const collection::Collection orders = dorvik::varnel::test::ordersCollection();
    auto lookups = std::make_shared<dorvik::test::FakeRecordLookups>();
    for (int i = 0; i < count; ++i) {
        collection::Record::Make make;
        make.collection = orders.uid();
        make.uid = QStringLiteral("r") + QString::number(i);
        make.organisationId = QStringLiteral("org");
        lookups->records.push_back(collection::Record::make(std::move(make)));
    }
    return ::pellum::test::await(dorvik::RecordSearch::create(std::make_shared<dorvik::KnownRecords>(), lookups, orders,
                                                              "from Anna", {}, {}, id, QStringLiteral("anna")));
}

} // namespace pellum::assistant::test
