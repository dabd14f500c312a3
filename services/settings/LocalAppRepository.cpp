/*
 * Maps each setting to one key and one field member, and leaves loading, caching and writing to
 * the key-value base class. `initialize` starts the database and then loads the fields; from then
 * on the accessors work through `lazyField` with the same member and key that `fields` lists. Text
 * settings pass through as optional strings, while flags go through `flag` and `mark`, which can
 * only turn them on. A wipe empties the table and then hands the instance to its holder to be
 * retired.
 */
#include "services/settings/LocalAppRepository.h"

#include "core/errors/RequiredPorts.h"

#include <vector>

namespace pellum::settings {

using database::KvField;
using database::KvFieldBase;

namespace {

// These strings name the stored rows. Changing one cuts installations off from the value saved
// under the old key: a text setting would read as none and a flag as false. Each constant serves
// both `fields` and the accessors, which keeps the two on the same row.
const char* kCurrentOrganisation = "current_organisation";
const char* kPreferredCountry = "preferred_country";
const char* kAiTermsAccepted = "ai_terms_accepted";
const char* kAnalyticsAnonymousId = "analytics_anonymous_id";
const char* kChatFirstRoomsReported = "chat_first_rooms_reported";
const char* kChatUsage = "chat_usage";
const char* kChatActivityReportedDay = "chat_activity_reported_day";
const char* kChatFirstOpenedReported = "chat_first_opened_reported";
const char* kChatFirstMessageSentReported = "chat_first_message_sent_reported";
const char* kRecordFirstSavedReported = "record_first_saved_reported";
const char* kCollectionsReportedDay = "collections_reported_day";
const char* kSkippedUpdateVersion = "skipped_update_version";
const char* kChatImports = "chat_imports";

} // namespace

LocalAppRepository::LocalAppRepository(KvEnvironment environment, Retire retire)
    : Wipe("LocalAppRepository"), m_environment(std::move(environment)), m_retire(std::move(retire))
{
    // Checks the members, since the constructor's parameters have already been moved from by now.
    requirePorts("LocalAppRepository", {{"initializeDatabase", bool(m_environment.initializeDatabase)},
                                        {"appConnection", bool(m_environment.appConnection)},
                                        {"writeTurn", bool(m_environment.writeTurn)},
                                        {"retire", bool(m_retire)}});
}

void LocalAppRepository::reset()
{
    // `onWipe` is still running on this instance when it calls `reset`, so the holder must keep
    // the object alive beyond this callback.
    m_retire(this);
}

Future<void> LocalAppRepository::onInitialize()
{
    // The database service has to be up before `initKv` loads the fields through its connection.
    // If the start fails, the await throws and nothing is loaded.
    Future<void> database = m_environment.initializeDatabase();
    co_await database;
    Future<void> loaded = initKv();
    co_await loaded;
}

Future<void> LocalAppRepository::onWipe()
{
    // Emptied before it is retired: if emptying fails, the exception skips `reset` and this
    // instance stays the holder's current one.
    Future<void> emptied = wipeKv();
    co_await emptied;
    reset();
}

Future<std::shared_ptr<database::KeyValueDataAccess>> LocalAppRepository::createKvDataAccess()
{
    co_return std::make_shared<database::AppDataAccess>(m_environment.appConnection, m_environment.writeTurn);
}

std::vector<KvFieldBase*> LocalAppRepository::fields()
{
    // Hands the base class every setting of this store. A new setting needs its key, its member,
    // its accessors and an entry here. The pointers lead to objects owned by the members, so they
    // are valid no longer than this instance.
    return {&lazyField(m_currentOrganisation, kCurrentOrganisation),
            &lazyField(m_preferredCountry, kPreferredCountry),
            &lazyField(m_aiTermsAccepted, kAiTermsAccepted),
            &lazyField(m_analyticsAnonymousId, kAnalyticsAnonymousId),
            &lazyField(m_chatFirstRoomsReported, kChatFirstRoomsReported),
            &lazyField(m_chatUsage, kChatUsage),
            &lazyField(m_chatActivityReportedDay, kChatActivityReportedDay),
            &lazyField(m_chatFirstOpenedReported, kChatFirstOpenedReported),
            &lazyField(m_chatFirstMessageSentReported, kChatFirstMessageSentReported),
            &lazyField(m_recordFirstSavedReported, kRecordFirstSavedReported),
            &lazyField(m_collectionsReportedDay, kCollectionsReportedDay),
            &lazyField(m_skippedUpdateVersion, kSkippedUpdateVersion),
            &lazyField(m_chatImports, kChatImports)};
}

bool LocalAppRepository::flag(FlagField& field, const char* key)
{
    // A flag that was never stored has no value and reads as false, so callers can't tell "never
    // marked" from a stored false.
    return lazyField(field, key).value().value_or(false);
}

void LocalAppRepository::mark(FlagField& field, const char* key)
{
    // There is no call that sets false. Marking a flag that is already true leaves it true, so
    // callers need not check it first.
    lazyField(field, key).setValue(true);
}

// clang-format off
std::optional<QString> LocalAppRepository::currentOrganisation() { return lazyField(m_currentOrganisation, kCurrentOrganisation).value(); }
// None is a legal argument and differs from an empty string, which counts as a value. The text is
// passed on without any check, here and in the other text setters.
void LocalAppRepository::setCurrentOrganisation(std::optional<QString> v) { lazyField(m_currentOrganisation, kCurrentOrganisation).setValue(std::move(v)); }
std::optional<QString> LocalAppRepository::preferredCountry() { return lazyField(m_preferredCountry, kPreferredCountry).value(); }
void LocalAppRepository::setPreferredCountry(std::optional<QString> v) { lazyField(m_preferredCountry, kPreferredCountry).setValue(std::move(v)); }
bool LocalAppRepository::aiTermsAccepted() { return flag(m_aiTermsAccepted, kAiTermsAccepted); }
void LocalAppRepository::markAiTermsAccepted() { mark(m_aiTermsAccepted, kAiTermsAccepted); }
// This class offers no setter for this value; callers get none when the field holds nothing.
std::optional<QString> LocalAppRepository::analyticsAnonymousId() { return lazyField(m_analyticsAnonymousId, kAnalyticsAnonymousId).value(); }
bool LocalAppRepository::chatFirstRoomsReported() { return flag(m_chatFirstRoomsReported, kChatFirstRoomsReported); }
void LocalAppRepository::markChatFirstRoomsReported() { mark(m_chatFirstRoomsReported, kChatFirstRoomsReported); }
std::optional<QString> LocalAppRepository::chatUsage() { return lazyField(m_chatUsage, kChatUsage).value(); }
// The JSON is plain text to this class: it is neither parsed nor validated, so a reader must cope
// with whatever was stored.
void LocalAppRepository::setChatUsage(std::optional<QString> v) { lazyField(m_chatUsage, kChatUsage).setValue(std::move(v)); }
std::optional<QString> LocalAppRepository::chatActivityReportedDay() { return lazyField(m_chatActivityReportedDay, kChatActivityReportedDay).value(); }
// The day is kept as the caller wrote it. Comparing it with today, and using one format
// throughout, is up to the caller.
void LocalAppRepository::setChatActivityReportedDay(std::optional<QString> v) { lazyField(m_chatActivityReportedDay, kChatActivityReportedDay).setValue(std::move(v)); }
bool LocalAppRepository::chatFirstOpenedReported() { return flag(m_chatFirstOpenedReported, kChatFirstOpenedReported); }
void LocalAppRepository::markChatFirstOpenedReported() { mark(m_chatFirstOpenedReported, kChatFirstOpenedReported); }
bool LocalAppRepository::chatFirstMessageSentReported() { return flag(m_chatFirstMessageSentReported, kChatFirstMessageSentReported); }
void LocalAppRepository::markChatFirstMessageSentReported() { mark(m_chatFirstMessageSentReported, kChatFirstMessageSentReported); }
bool LocalAppRepository::recordFirstSavedReported() { return flag(m_recordFirstSavedReported, kRecordFirstSavedReported); }
void LocalAppRepository::markRecordFirstSavedReported() { mark(m_recordFirstSavedReported, kRecordFirstSavedReported); }
std::optional<QString> LocalAppRepository::collectionsReportedDay() { return lazyField(m_collectionsReportedDay, kCollectionsReportedDay).value(); }
void LocalAppRepository::setCollectionsReportedDay(std::optional<QString> v) { lazyField(m_collectionsReportedDay, kCollectionsReportedDay).setValue(std::move(v)); }
std::optional<QString> LocalAppRepository::skippedUpdateVersion() { return lazyField(m_skippedUpdateVersion, kSkippedUpdateVersion).value(); }
void LocalAppRepository::setSkippedUpdateVersion(std::optional<QString> v) { lazyField(m_skippedUpdateVersion, kSkippedUpdateVersion).setValue(std::move(v)); }
std::optional<QString> LocalAppRepository::chatImports() { return lazyField(m_chatImports, kChatImports).value(); }
// Replaces the whole text. To change one part, a caller has to read the old value, edit it and set
// the full result.
void LocalAppRepository::setChatImports(std::optional<QString> v) { lazyField(m_chatImports, kChatImports).setValue(std::move(v)); }
// clang-format on

} // namespace pellum::settings
