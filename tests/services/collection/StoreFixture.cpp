/*
 * Builds the sample data and the working store that the collection tests share. The free functions
 * make a schema field and a matching value for each kind, with fixed times so that results can be
 * compared exactly. The fixture opens a database in the directory the test chooses and gives
 * CollectionObjects makers that read the fixture's members when they run. Storing a collection
 * also registers its fields, because the local repository's lookup resolves field uids from that
 * table. Teardown goes the other way: pending work first, then the objects, the database and
 * finally the environment.
 */
#include "tests/services/collection/StoreFixture.h"

#include "core/errors/Errors.h"
#include "services/collection/data/repository/LocalCollectionRepository.h"
#include "services/collection/data/tables/CollectionDataAccess.h"
#include "services/collection/data/tables/CollectionRecordDataAccess.h"
#include "services/collection/data/tables/CollectionRecordFieldValueDataAccess.h"
#include "services/collection/data/tables/CollectionSchemaFieldDataAccess.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/collection/models/field_value/FileValue.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/ScalarFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/user/AccountsEnvironment.h"
#include "services/user/models/OrganisationUser.h"
#include "tests/support/AsyncTestUtils.h"

#include <nlohmann/json.hpp>

namespace pellum::test {

using namespace collection;

utils::Instant at(std::int64_t seconds)
{
    return utils::Instant(std::chrono::seconds(seconds));
}

namespace store_fixture {

Json options()
{
    // The second option leaves out category and color, so both a full and a sparse option pass
    // through storage.
    return Json::parse(R"([{"uid":"o1","label":"One","value":"one","category":"warm","color":"red"},
                           {"uid":"o2","label":"Two","value":"two"}])");
}

//! The configuration each kind is made with, by stored type.
Json configOf(const std::string& type)
{
    if (type == "text")
        return Json::parse(R"({"format":"mail:","prefix":"<","suffix":">","unique":true})");
    if (type == "number")
        return Json::parse(
            R"({"hasUnit":true,"unitType":"weight","defaultUnit":{"id":"kg","label":"Kilogram"},"prefix":"~","suffix":"kg"})");
    if (type == "price")
        return Json::parse(R"({"hasUnit":false,"prefix":"EUR","unique":true})");
    if (type == "boolean")
        return Json::parse(R"({"default":true})");
    if (type == "select" || type == "multi_select" || type == "status") {
        Json config = Json::object();
        config["options"] = options();
        return config;
    }
    if (type == "date")
        return Json::parse(R"({"dateType":"datetime"})");
    if (type == "file")
        return Json::parse(R"({"fileType":"image","multiple":true})");
    if (type == "contact")
        return Json::parse(R"({"unique":true})");
    // A null result stands for a type without configuration, such as location. everyKindOfField
    // then omits the config key entirely instead of storing a null.
    return nullptr;
}

} // namespace store_fixture

// Fields are parsed from JSON, so they take the same route as any other field read with fromJson.
// Uids follow the position in kAllFieldTypes: for "c1" they run c1-f0, c1-f1 and so on, and a
// change in that order moves the uids that tests name directly.
std::vector<SchemaFieldPtr> everyKindOfField(const QString& collection)
{
    FieldKeyCache keys;
    std::vector<SchemaFieldPtr> fields;
    int index = 0;
    for (FieldType type : kAllFieldTypes) {
        const std::string stored = storedValue(type).toStdString();
        Json json = Json::object();
        json["uid"] = (collection + QStringLiteral("-f%1").arg(index)).toStdString();
        json["collection"] = collection.toStdString();
        json["index"] = index;
        json["name"] = "Field " + std::to_string(index);
        json["type"] = stored;
        if (Json config = store_fixture::configOf(stored); !config.is_null())
            json["config"] = std::move(config);
        // Odd positions get a text and even ones an explicit null. updated_at below is instead
        // left out when it does not apply, so the parser meets both a null member and a missing
        // one.
        json["description"] = index % 2 ? Json("About " + stored) : Json();
        json["created_at"] = "2024-05-01T07:30:00Z";
        // Positions 0, 3, 6 and so on have an update time; the others cover a field that was never
        // updated.
        if (index % 3 == 0)
            json["updated_at"] = "2024-05-02T08:00:00Z";
        fields.push_back(SchemaField::fromJson(json, keys));
        ++index;
    }
    return fields;
}

// The variant changes times and most contents while the result stays repeatable. Variant 1 gives
// id 9001, the number 3.5, the price 11.25 and a true boolean; choices and references to people or
// contacts are the same in every variant.
FieldValuePtr sampleValue(const SchemaFieldPtr& field, const QString& entity, int variant)
{
    FieldValue::Common common{std::nullopt, entity, field, at(1700000100 + variant), at(1700000200 + variant)};
    // Even variants keep an empty id, so values with and without one are both exercised.
    if (variant % 2)
        common.id = 9000 + variant;
    const QString v = QString::number(variant);
    // There is no default label, so a compiler that checks enum coverage can report a kind added
    // later. At run time such a kind reaches the throw after the switch instead of yielding a null
    // pointer.
    switch (field->type()) {
    case FieldType::text: return std::make_shared<TextFieldValue>(common, QStringLiteral("hello ") + v);
    case FieldType::number: return std::make_shared<NumberFieldValue>(common, 2.5 + variant, QStringLiteral("kg"));
    // Quarters, like the halves used for numbers, are exact in binary, so comparing the stored
    // amount for equality involves no rounding.
    case FieldType::price: return std::make_shared<PriceValue>(common, 10.25 + variant, QStringLiteral("EUR"));
    case FieldType::boolean: return std::make_shared<BooleanValue>(common, variant % 2 == 1);
    case FieldType::select: return std::make_shared<SelectFieldValue>(common, QStringLiteral("o1"));
    case FieldType::multiSelect:
        return std::make_shared<MultiSelectFieldValue>(common, std::vector<QString>{QStringLiteral("o1"), QStringLiteral("o2")});
    case FieldType::status: return std::make_shared<StatusValue>(common, QStringLiteral("o2"));
    case FieldType::date: return std::make_shared<DateFieldValue>(common, at(1700003600 + variant));
    case FieldType::location:
        return std::make_shared<LocationValue>(
            common, 52.5 + variant, 13.25, QStringLiteral("Main Street ") + v,
            Json::parse(R"({"northeast":{"lat":52.6,"lng":13.5},"southwest":{"lat":52.4,"lng":13.1}})"));
    case FieldType::file: {
        files::RemoteFile file;
        file.name = QStringLiteral("photo.png");
        // The path contains the record's uid, so two records never share a sample path.
        file.path = QStringLiteral("org-1/c1/") + entity + QStringLiteral("/photo.png");
        file.fileType = files::FileType::image;
        file.mimeType = QStringLiteral("image/png");
        file.size = 1234;
        file.uploaded = true;
        return std::make_shared<FileValue>(common, std::vector<files::RemoteFile>{file});
    }
    case FieldType::contact: return std::make_shared<ContactValue>(common, QStringLiteral("c1"));
    case FieldType::multiContact:
        return std::make_shared<MultiContactValue>(common, std::vector<QString>{QStringLiteral("c1"), QStringLiteral("c2")});
    case FieldType::person: return std::make_shared<TeamMemberValue>(common, QStringLiteral("u1"));
    case FieldType::multiPerson:
        return std::make_shared<MultiPersonFieldValue>(common, std::vector<QString>{QStringLiteral("u1"), QStringLiteral("u2")});
    }
    throw ArgumentError("no sample for this kind");
}

Collection makeCollection(const QString& uid, const QString& organisation, std::vector<SchemaFieldPtr> fields)
{
    Collection::Make make;
    make.description = QStringLiteral("Orders of ") + uid;
    make.fields = std::move(fields);
    make.name = QStringLiteral("Collection ") + uid;
    make.prefix = QStringLiteral("OR");
    make.createdAt = at(1700000000);
    make.organisation = organisation;
    make.uid = uid;
    return Collection::make(std::move(make));
}

// The result is the editable Make and not a finished Record, so a caller can set the id, reference
// or dirty fields before calling Record::make.
Record::Make recordData(const QString& uid, const QString& collection, const QString& organisation,
                        std::vector<FieldValuePtr> values, std::int64_t createdAt)
{
    Record::Make m;
    m.collection = collection;
    m.values = std::move(values);
    m.uid = uid;
    m.organisationId = organisation;
    m.createdAt = at(createdAt);
    return m;
}

void CollectionStoreTest::SetUp()
{
    // A failed assertion here leaves SetUp early, yet GoogleTest still runs TearDown. That is why
    // TearDown tests m_objects and m_database before using them.
    ASSERT_TRUE(m_dir.isValid());
    m_environment.emplace();
    m_environment->useFakes();
    // Turns one at a time, as the native core grants them: a sync started inside another
    // write's turn then waits for it instead of interleaving its transactions.
    m_core.oneTurnAtATime = true;
    // The directory is asked for once and the lambda keeps a copy. An override may clear the
    // folder, as the round-trip test does, so asking again later could delete a database in use.
    const QString path = databaseDirectory();
    m_database = std::make_unique<database::DatabaseService>(m_core, [path] { return Future<QString>::ready(path); });
    // This getter must be set before the local repository is built, because the maker below copies
    // it into the dependencies.
    m_accounts.database = [this]() -> database::DatabaseService& { return *m_database; };
    CollectionObjects::Makers makers;
    makers.local = [this] {
        LocalCollectionRepository::Dependencies local;
        local.database = m_accounts.database;
        local.environment = m_environment->shared();
        // Without a service, fields are resolved from those the test registered. When the service
        // builds are in use, the lookup is left unset.
        if (!m_serviceBuilds)
            local.lookup = [this](const QString& uid) -> SchemaFieldPtr {
                const auto it = m_known.find(uid);
                // An unregistered field is an error and not a null result, so a test that forgot
                // to call know fails with the uid in the message.
                if (it == m_known.end())
                    throw StateError("Field not found: " + uid.toStdString());
                return it->second;
            };
        return local;
    };
    makers.repository = [this] {
        CollectionRepository::Dependencies repository = repositoryDependencies();
        // The accounts are replaced even when a test brought its own collaborators, which keeps
        // the repository on this fixture's database. The environment is filled in only where none
        // was given.
        repository.collaborators.accounts = m_accounts;
        // The values it pushes and compares keep the units the fixture's environment knows.
        if (!repository.collaborators.environment)
            repository.collaborators.environment = m_environment->shared();
        return repository;
    };
    makers.service = [this] { return m_servicePorts; };
    m_objects = std::make_unique<CollectionObjects>(std::move(makers));
    // The store is initialised before the first organisation is inserted. Collections and records
    // name their organisation by uid, so both rows exist before a test stores anything.
    await(repo().initialize());
    seedOrganisation(QStringLiteral("org-1"));
    seedOrganisation(QStringLiteral("org-2"));
}

void CollectionStoreTest::TearDown()
{
    // Pending work is finished while the objects it may use are still in place.
    settle();
    if (m_objects) {
        // The has checks avoid asking for an object the test never used. The order runs from the
        // service down to the local store, so each layer is reset before the one it works on.
        if (m_objects->hasService())
            m_objects->service().reset();
        if (m_objects->hasRepository())
            m_objects->repository().reset();
        if (m_objects->hasLocal())
            m_objects->local().reset();
        // Work queued on a retired object may still reach its holder.
        lifecycle::keepUntilExit(std::shared_ptr<CollectionObjects>(std::move(m_objects)));
    }
    // The database closes after the layers above it are reset. The second settle handles work that
    // the shutdown itself queued, and the environment goes last because the repositories were
    // given a share of it.
    if (m_database)
        await(m_database->shutdown());
    settle();
    m_environment.reset();
}

void EveryKindStoreTest::SetUp()
{
    // The base part comes first because storeCollection needs the open store and the seeded
    // organisation org-1.
    CollectionStoreTest::SetUp();
    m_collection.emplace(makeCollection("c1", "org-1", everyKindOfField("c1")));
    storeCollection(*m_collection);
}

LocalCollectionRepository& CollectionStoreTest::repo()
{
    return m_objects->local();
}

CollectionRepository::Dependencies CollectionStoreTest::repositoryDependencies()
{
    CollectionRepository::Dependencies repository;
    if (m_serviceBuilds)
        repository.collaborators = m_serviceCollaborators;
    return repository;
}

// An existing service is reset so that it does not go on with the old ports. The repository and
// the local store are not reset here, so call this before anything that should be built with the
// new collaborators.
void CollectionStoreTest::useService(CollectionService::Ports ports, CollectionRepository::Collaborators collaborators)
{
    if (m_objects->hasService())
        m_objects->service().reset();
    m_serviceBuilds = true;
    m_servicePorts = std::move(ports);
    m_serviceCollaborators = std::move(collaborators);
}

// Waits for the result, so a test can read it at once. Statements that return no rows, such as the
// insert in seedOrganisation, go through here too.
database::Rows CollectionStoreTest::query(const std::string& sql, std::vector<database::Value> args)
{
    return await(m_database->database().connection().select(sql, std::move(args)));
}

database::Value CollectionStoreTest::scalar(const std::string& sql, std::vector<database::Value> args)
{
    const database::Rows rows = query(sql, std::move(args));
    // An empty result gives a default Value, so front() is not called without a row.
    return rows.empty() ? database::Value() : rows.front().at(0);
}

void CollectionStoreTest::seedOrganisation(const QString& uid)
{
    // The id is the current row count plus one: org-1 gets 1 and org-2 gets 2 in an empty table.
    // OR IGNORE skips a row that breaks a uniqueness rule, which matters when a kept database is
    // opened and seeded again.
    query("INSERT OR IGNORE INTO organisations (id, uid, name, country, superadmin_uid) "
          "VALUES ((SELECT COUNT(*) + 1 FROM organisations), ?, ?, 'KE', 'u1')",
          {database::Value(uid), database::Value(QStringLiteral("Workspace ") + uid)});
}

void CollectionStoreTest::storeCollection(const Collection& collection)
{
    // The collection row goes in before the fields that name it. Registering the fields afterwards
    // lets values that refer to them be read back.
    await(repo().collections().insert(collection));
    await(repo().schemaFields().insertMultiple(collection.fields()));
    for (const SchemaFieldPtr& field : collection.fields())
        know(field);
}

void CollectionStoreTest::storeRecord(const Record& record)
{
    // The record row comes first because its values point to it by uid. The fields of those values
    // must already be stored, normally through storeCollection.
    await(repo().records().insert(record));
    await(repo().recordValues().insertMultiple(record.values()));
}

} // namespace pellum::test
