#pragma once

#include "FakeContactStaging.h"

#include "services/collection/models/Collection.h"
#include "services/collection/models/Record.h"
#include "services/dorvik/drafting/CollectionDraftLookups.h"
#include "services/dorvik/drafting/DraftBatchResolver.h"
#include "tests/services/collection/ServiceFixture.h"
#include "tests/services/collection/StoreFixture.h"

#include <QtCore/QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace pellum::dorvik::test {

//! app.sqlite in a temporary folder with the collection "Flats" of org-1 stored (a unique
//! title, a stage, a landlord contact, viewers, photos and rooms), the collection service
//! over it with org-1 selected, and the drafting lookups over the service.
class DraftLookupsStore : public pellum::test::CollectionStoreTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    const collection::Collection& flats() const { return *m_flats; }
    collection::SchemaFieldPtr field(const std::string& key) const;
    CollectionDraftLookups& lookups() { return *m_lookups; }
    //! The workspace the service takes as current; none for no workspace selected.
    void selectWorkspace(std::optional<QString> organisation) { m_workspace = std::move(organisation); }
    //! A reviewed record of Flats in org-1 titled after \a uid, last changed at \a changedAt
    //! seconds.
    collection::Record::Make flatData(const std::string& uid, std::int64_t changedAt) const;
    //! \a record, kept for the test's life (the resolver's known records point at records).
    const collection::Record& keep(collection::Record record);
    void store(const collection::Record& record) { storeRecord(record); }
    static collection::RecordChat chatOf(const std::string& room, const std::string& event);
    //! The resolver's dependencies over the store's lookups: no places, no file fetches, no
    //! file runs, a record shown as "[record <uid> · <marks>]", a fixed clock and the
    //! store's collection environment; contacts, record queries and phrase search are the
    //! test's.
    DraftBatchResolver::Deps resolverDeps();
    //! The staging area whose contacts the collection model knows beside the workspace's.
    const std::shared_ptr<FakeContactStaging>& staging() const { return m_staging; }
    //! A workspace contact the collection model knows.
    void addWorkspaceContact(const QString& uid, const QString& name);

private:
    std::optional<collection::Collection> m_flats;
    std::optional<QString> m_workspace = QStringLiteral("org-1");
    pellum::test::ServiceRegistrations m_registered;
    std::set<QString> m_organisations{QStringLiteral("org-1"), QStringLiteral("org-2")};
    std::unique_ptr<CollectionDraftLookups> m_lookups;
    std::vector<std::unique_ptr<collection::Record>> m_kept;
    std::shared_ptr<FakeContactStaging> m_staging = std::make_shared<FakeContactStaging>();
    std::shared_ptr<std::vector<collection::ContactEntry>> m_workspaceContacts =
        std::make_shared<std::vector<collection::ContactEntry>>();
};

} // namespace pellum::dorvik::test
