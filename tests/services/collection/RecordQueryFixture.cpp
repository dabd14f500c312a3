/*
 * Puts known rows into the local database for record query tests and pins the process's time zone
 * for the length of a scope. Users, contacts and AI changes are written with plain SQL, while
 * single records go through Record::make and storeRecord. Bulk records and changes are filed under
 * org-1 and c1, the pair page() asks for.
 */
#include "tests/services/collection/RecordQueryFixture.h"

#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "tests/support/AsyncTestUtils.h"

#include <cstdlib>
#include <ctime>

namespace pellum::test {

using namespace collection;
using database::Value;

ScopedTimeZone::ScopedTimeZone(const char* zone)
{
    // The old value is copied into a string first, because setenv may invalidate the pointer
    // getenv returned. tzset then makes the C library reread TZ.
    if (const char* old = std::getenv("TZ"))
        m_old = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    // An unset TZ and an empty one can mean different zones, so a missing old value is restored
    // with unsetenv.
    if (m_old)
        ::setenv("TZ", m_old->c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

void RecordQueryTest::SetUp()
{
    EveryKindStoreTest::SetUp();
    seedUser("u1", "Ben Ito", "ben@example.org", "+1 555 0101");
    seedUser("u2", "Cleo Park", "  ", "+1 555 0202");
    seedContact(1, "c1", "Anna", {{"tel", "+49 30 5550"}, {"email", "anna@example.org"}});
    seedContact(2, "c2", "", {{"tel", "+49 30 1234"}});
}

CollectionRecordDataAccess& RecordQueryTest::records()
{
    return repo().records();
}

void RecordQueryTest::seedUser(const QString& uid, const QString& name, const QString& email, const QString& phone)
{
    // The id is the row count plus one: with two users stored the next gets 3. It stays unique
    // while ids run from 1 without gaps.
    query("INSERT INTO users (id, uid, full_name, email, phone) VALUES ((SELECT COUNT(*) + 1 FROM users), ?, ?, ?, ?)",
          {Value(uid), Value(name), Value(email), Value(phone)});
}

void RecordQueryTest::seedContact(int id, const QString& uid, const QString& name,
                                  const std::vector<std::pair<QString, QString>>& identifiers)
{
    // An empty name is stored as NULL, not as an empty text.
    query("INSERT INTO supabase_contacts (id, uid, remote_id, org_uid, name, remote_created_at, remote_updated_at, "
          "local_updated_at) VALUES (?, ?, ?, 'org-1', ?, 0, 0, 0)",
          {Value(id), Value(uid), Value(QStringLiteral("remote-") + uid), name.isEmpty() ? Value() : Value(name)});
    for (const auto& [scheme, value] : identifiers)
        query("INSERT INTO supabase_contact_identifiers (contact_id, scheme, value) VALUES (?, ?, ?)",
              {Value(id), Value(scheme), Value(value)});
}

void RecordQueryTest::seedChange(const QString& uid, const QString& record, const QString& by, const QString& status,
                                 std::int64_t createdAt)
{
    // The values are bound in column order, so status comes before by, the reverse of the
    // parameter list.
    query("INSERT INTO ai_record_changes (uid, organisation, collection, record_uid, status, created_by, created_at) "
          "VALUES (?, 'org-1', 'c1', ?, ?, ?, ?)",
          {Value(uid), Value(record), Value(status), Value(by), Value(createdAt)});
}

Record RecordQueryTest::store(Record::Make make)
{
    Record record = Record::make(std::move(make));
    storeRecord(record);
    return record;
}

void RecordQueryTest::storeBulk(int count)
{
    // A count of 3 gives bulk-1 to bulk-3 with created_at 1 to 3. The first row is produced before
    // the bound is tested, so count must be at least 1.
    query("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
          "INSERT INTO collection_records (uid, organisation, collection, created_at) "
          "SELECT 'bulk-' || i, 'org-1', 'c1', i FROM n",
          {Value(count)});
}

EntityQuery RecordQueryTest::page(ReviewScope scope) const
{
    EntityQuery q;
    q.organisation = "org-1";
    q.scope = std::move(scope);
    q.entityTypeUids = {"c1"};
    return q;
}

QString RecordQueryTest::indexed(const QString& uid)
{
    const auto rows = query("SELECT content FROM record_search WHERE record_uid = ?", {Value(uid)});
    return rows.empty() ? QStringLiteral("<none>") : rows.front().at("content").toQString();
}

QStringList RecordQueryTest::uidsOf(const std::vector<Record>& records)
{
    // The order is kept, so comparing the list also checks the sorting of a query.
    QStringList out;
    for (const Record& r : records)
        out.append(r.uid());
    return out;
}

} // namespace pellum::test
