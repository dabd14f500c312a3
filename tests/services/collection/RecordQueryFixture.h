#pragma once

#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "tests/services/collection/StoreFixture.h"

#include <QtCore/QStringList>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pellum::test {

//! Pins the process's time zone (a TZ text such as "UTC-9", nine hours east) and puts it
//! back when it goes; SQLite's 'localtime' and Qt's local time both follow it.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char* zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> m_old;
};

//! The every-kind collection c1 of org-1 with users u1 "Ben Ito" and u2 "Cleo Park"
//! and contacts c1 "Anna" (a phone and an e-mail) and c2 (no name, one phone) stored in
//! their tables, as the search index reads them.
class RecordQueryTest : public EveryKindStoreTest
{
protected:
    void SetUp() override;

    collection::CollectionRecordDataAccess& records();
    void seedUser(const QString& uid, const QString& name, const QString& email, const QString& phone);
    void seedContact(int id, const QString& uid, const QString& name,
                     const std::vector<std::pair<QString, QString>>& identifiers);
    //! An open AI change of \a by on \a record, created at \a createdAt.
    void seedChange(const QString& uid, const QString& record, const QString& by, const QString& status,
                    std::int64_t createdAt);
    collection::Record store(collection::Record::Make make);
    //! Inserts \a count bare records "bulk-1" ... of c1 in one statement.
    void storeBulk(int count);
    //! A page of c1 in org-1.
    collection::EntityQuery page(collection::ReviewScope scope = collection::ReviewScope::reviewedOnly()) const;
    //! The stored search text of \a uid ("<none>" without a row).
    QString indexed(const QString& uid);

    static QStringList uidsOf(const std::vector<collection::Record>& records);
};

} // namespace pellum::test
