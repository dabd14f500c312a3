/*
 * Keeps contacts and identifiers found by AI work in memory and lets other code look them up
 * before they are saved. Each RunContactStaging registers itself with the shared
 * ContactStagingAreas when built and leaves it on close. A contact starts in the staged list,
 * where new identifiers are merged straight into it; markCommitted moves it to the committed list,
 * after which additions go to the queue that takeAdditions empties. The areas object holds plain
 * pointers, so it relies on each area to unregister before it is gone.
 */
#include "services/contact/service/RunContactStaging.h"

#include "services/contact/service/ContactService.h"

#include <QtCore/QDateTime>
#include <QtCore/QUuid>

#include <algorithm>
#include <exception>

namespace pellum::contact {

ContactStagingAreas::ContactStagingAreas(std::function<void()> onStaged) : m_onStaged(std::move(onStaged)) {}

ContactStagingAreas::~ContactStagingAreas()
{
    // Areas that outlive this object are marked closed here, so their own destructors return early
    // and never reach through their reference to it.
    closeAll();
}

std::optional<SupabaseContact> ContactStagingAreas::lookup(const QString& uid) const
{
    // When several areas hold the uid, the one opened first wins.
    for (const RunContactStaging* area : m_open)
        if (auto found = area->lookup(uid))
            return found;
    return std::nullopt;
}

void ContactStagingAreas::closeAll()
{
    // Iterates over a copy because each close() calls back into closed(), which erases from m_open
    // and would invalidate the loop's iterators.
    const auto open = m_open;
    for (RunContactStaging* area : open)
        area->close();
    m_open.clear();
}

void ContactStagingAreas::closed(RunContactStaging* area)
{
    std::erase(m_open, area);
}

void ContactStagingAreas::staged() const
{
    // Calling an empty std::function throws, and the default callback is empty.
    if (m_onStaged)
        m_onStaged();
}

RunContactStaging::RunContactStaging(ContactStagingAreas& areas, QString workspaceUid, Normaliser normaliser)
    : m_areas(areas), m_workspaceUid(std::move(workspaceUid)), m_normaliser(std::move(normaliser))
{
    m_areas.opened(this);
}

RunContactStaging::~RunContactStaging()
{
    close();
}

// Returns a pointer into the list, valid only until that list changes; callers copy the contact
// out at once.
const SupabaseContact* RunContactStaging::find(const Ordered& list, const QString& uid)
{
    const auto it = std::find_if(list.begin(), list.end(), [&uid](const SupabaseContact& c) { return c.uid == uid; });
    return it == list.end() ? nullptr : &*it;
}

SupabaseContact RunContactStaging::stage(std::vector<ContactIdentifier> identifiers, std::optional<QString> name)
{
    SupabaseContact made;
    made.uid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    made.name = std::move(name);
    made.orgUid = m_workspaceUid;
    made.source = QStringLiteral("ai");
    // A contact nobody has stored yet: new to the backend and to this device alike.
    made.remoteCreatedAt = made.remoteUpdatedAt = made.localUpdatedAt = QDateTime::currentDateTimeUtc();
    made.needsSync = true;
    for (ContactIdentifier& identifier : identifiers) {
        identifier.value = identifier.value.trimmed();
        if (identifier.value.isEmpty())
            continue;
        // Evaluated before the push, so the first value that survives trimming becomes primary:
        // from " ", " 12 " and "34", the blank is skipped, "12" is primary and "34" is not.
        identifier.isPrimary = made.identifiers.empty();
        made.identifiers.push_back(std::move(identifier));
    }
    // After closing, the caller still gets a usable contact, but it is neither stored nor
    // announced.
    if (m_closed)
        return made;
    m_staged.push_back(made);
    // Runs after the push, so a listener that looks the contact up already finds it.
    m_areas.staged();
    return made;
}

void RunContactStaging::addIdentifiers(const QString& contactUid, std::vector<ContactIdentifier> identifiers)
{
    if (m_closed)
        return;
    for (SupabaseContact& contact : m_staged) {
        if (contact.uid != contactUid)
            continue;
        // Compares against a copy because the push_back below may reallocate the vector being
        // searched.
        const std::vector<ContactIdentifier> held = contact.identifiers;
        for (const ContactIdentifier& identifier : identifiers) {
            const bool known = std::any_of(held.begin(), held.end(), [&identifier](const ContactIdentifier& own) {
                return ContactService::sameIdentifier(own, identifier);
            });
            if (!known)
                contact.identifiers.push_back({identifier.scheme, identifier.value.trimmed(), false});
        }
        return;
    }
    // Reached for committed contacts too, since only the staged list was searched. Queued
    // identifiers are not compared with anything here.
    auto queue = std::find_if(m_additions.begin(), m_additions.end(),
                              [&contactUid](const auto& entry) { return entry.first == contactUid; });
    if (queue == m_additions.end()) {
        m_additions.emplace_back(contactUid, std::move(identifiers));
        return;
    }
    queue->second.insert(queue->second.end(), identifiers.begin(), identifiers.end());
}

std::optional<SupabaseContact> RunContactStaging::match(const ContactIdentifier& identifier) const
{
    for (const Ordered* list : {&m_staged, &m_committed})
        for (const SupabaseContact& contact : *list)
            for (const ContactIdentifier& own : contact.identifiers)
                if (ContactService::sameIdentifier(own, identifier))
                    return contact;
    return std::nullopt;
}

std::vector<SupabaseContact> RunContactStaging::search(const QString& text) const
{
    const QString wanted = text.trimmed().toLower();
    std::vector<SupabaseContact> found;
    // Every string contains the empty string, so without this exit a blank text would return every
    // contact that has a name or identifier.
    if (wanted.isEmpty())
        return found;
    for (const Ordered* list : {&m_staged, &m_committed})
        for (const SupabaseContact& contact : *list) {
            // An unnamed contact counts as having an empty name, which cannot contain the
            // non-empty text, so only its identifiers can match.
            bool hit = contact.name.value_or(QString()).toLower().contains(wanted);
            for (const ContactIdentifier& own : contact.identifiers)
                hit = hit || own.value.toLower().contains(wanted)
                      || (own.scheme == QLatin1String("tel") && ContactService::phonesMatch(own.value, text));
            if (hit)
                found.push_back(contact);
        }
    return found;
}

std::optional<SupabaseContact> RunContactStaging::stagedByUid(const QString& uid) const
{
    const SupabaseContact* found = find(m_staged, uid);
    return found ? std::optional<SupabaseContact>(*found) : std::nullopt;
}

std::optional<SupabaseContact> RunContactStaging::lookup(const QString& uid) const
{
    if (const SupabaseContact* found = find(m_staged, uid))
        return *found;
    if (const SupabaseContact* found = find(m_committed, uid))
        return *found;
    return std::nullopt;
}

Future<std::optional<QString>> RunContactStaging::normalise(QString phone)
{
    const QString trimmed = phone.trimmed();
    // Does not check m_closed, so a closed area still normalises.
    if (trimmed.isEmpty() || !m_normaliser)
        co_return std::nullopt;
    try {
        Future<std::optional<QString>> asked = m_normaliser(trimmed);
        std::optional<QString> normalised = co_await asked;
        co_return normalised;
    } catch (const std::exception&) {
        // A number the normaliser cannot read is no number.
    }
    co_return std::nullopt;
}

std::map<QString, std::vector<ContactIdentifier>> RunContactStaging::takeAdditions(const std::vector<QString>& contactUids)
{
    std::map<QString, std::vector<ContactIdentifier>> taken;
    for (const QString& uid : contactUids) {
        auto queue = std::find_if(m_additions.begin(), m_additions.end(),
                                  [&uid](const auto& entry) { return entry.first == uid; });
        if (queue == m_additions.end())
            continue;
        taken.emplace(uid, std::move(queue->second));
        // The queue is gone once taken, so a repeated uid or a second call finds nothing for it.
        m_additions.erase(queue);
    }
    return taken;
}

void RunContactStaging::markCommitted(const std::vector<QString>& contactUids)
{
    for (const QString& uid : contactUids) {
        auto it = std::find_if(m_staged.begin(), m_staged.end(), [&uid](const SupabaseContact& c) { return c.uid == uid; });
        if (it == m_staged.end())
            continue;
        // From here stagedByUid no longer finds the contact, while lookup, match and search still
        // do.
        m_committed.push_back(std::move(*it));
        m_staged.erase(it);
    }
}

void RunContactStaging::close()
{
    if (m_closed)
        return;
    // Makes a second close a no-op, which the destructor needs after an explicit close() or
    // closeAll().
    m_closed = true;
    m_staged.clear();
    m_committed.clear();
    m_additions.clear();
    m_areas.closed(this);
}

} // namespace pellum::contact
