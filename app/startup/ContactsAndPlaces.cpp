#include "app/startup/ContactsAndPlaces.h"

#include "app/startup/AccountsWiring.h"

#include "corelink/NativeCore.h"
#include "corelink/NativeCoreApi.h"
#include "core/utils/CountryDetector.h"
#include "services/contact/data/LocalContactService.h"
#include "services/contact/service/RunContactStaging.h"
#include "services/database/service/DatabaseService.h"
#include "services/database/service/WriteQueue.h"
#include "services/location/service/BackendLocationService.h"
#include "services/location/service/BackendPlaceProcedures.h"
#include "services/supabase/SupabaseService.h"

namespace pellum::app {

namespace contacts_and_places {

QString signedInUser(const supabase::SupabaseService& backend)
{
    if (!backend.isInitialized())
        return {};
    return QString::fromStdString(backend.currentUserId().value_or(std::string()));
}

//! The native core's E.164 normaliser, in the user's region.
Future<std::optional<QString>> normalisePhone(corelink::NativeCore& core, QString phone)
{
    const std::optional<std::string> normalised = core.api().normalisePhoneE164(
        phone.toStdString(), utils::CountryDetector::getCurrentCountryCode().toStdString());
    return Future<std::optional<QString>>::ready(normalised ? std::optional(QString::fromStdString(*normalised))
                                                            : std::nullopt);
}

} // namespace contacts_and_places

ContactsAndPlaces::ContactsAndPlaces(supabase::SupabaseService& backend, database::DatabaseService& database,
                                     corelink::NativeCore& core, AccountsWiring& accounts)
    : m_core(core), m_accounts(accounts)
{
    m_staging = std::make_unique<contact::ContactStagingAreas>([this] { m_contacts->stagedContactsChanged(); });
    contact::LocalContactPorts ports;
    ports.connection = [db = &database] { return db->appConnection()(); };
    ports.workspaceUid = [this] { return currentWorkspace(); };
    ports.userId = [&backend] { return contacts_and_places::signedInUser(backend); };
    ports.inWriteTurn = database.writeQueue().turnPort();
    ports.stagedContact = [areas = m_staging.get()](const QString& uid) { return areas->lookup(uid); };
    ports.coreSync = [&core](QString workspaceUid, QString region) {
        return core.api().syncContacts(workspaceUid.toStdString(), region.toStdString());
    };
    ports.region = [] {
        return std::pair(utils::CountryDetector::getCurrentCountryCode(), QStringLiteral("country_detector"));
    };
    // A workspace other than the loaded one makes the next read reload, so a switch needs no
    // callback on the workspace service (whose instance a sign-out replaces).
    m_contacts = std::make_unique<contact::LocalContactService>(std::move(ports));

    m_places = std::make_unique<location::BackendLocationService>(location::backendPlaceProcedures(
        [&backend]() -> supabase::SupabaseClient& { return backend.client(); }));
}

ContactsAndPlaces::~ContactsAndPlaces() = default;

contact::ContactService& ContactsAndPlaces::contacts()
{
    return *m_contacts;
}

location::LocationService& ContactsAndPlaces::places()
{
    return *m_places;
}

QString ContactsAndPlaces::currentWorkspace() const
{
    return m_accounts.currentWorkspaceUid().value_or(QString());
}

std::unique_ptr<contact::RunContactStaging> ContactsAndPlaces::openContactStaging()
{
    return std::make_unique<contact::RunContactStaging>(*m_staging, currentWorkspace(),
                                                        [core = &m_core](QString phone) {
                                                            return contacts_and_places::normalisePhone(*core, std::move(phone));
                                                        });
}

} // namespace pellum::app
