/*
 * Runs the contact picker: a searchable list of workspace or phone book contacts, a create form
 * and a details page. Every change of query, mode, selection or contact book emits listChanged,
 * and the list is worked out again only when it is read. A chosen contact first passes through
 * getOrPromote, which yields a workspace contact, and only then reaches the field through the
 * callbacks. With multi the picker stays open and reports the whole selection; without it the
 * picker asks to close and delivers one contact.
 */
#include "features/collection/field_editors/ContactPickerState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "features/collection/field_editors/ContactDetailsCardState.h"
#include "features/collection/field_editors/ContactEditorState.h"
#include "services/contact/service/ContactService.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <algorithm>

namespace pellum::collection {

// m_selected copies selectedUids and m_pinned then moves it away, so m_selected must be declared
// before m_pinned. m_pinned keeps the selection the picker opened with, so ticking a row later
// does not make it jump to the top.
ContactPickerState::ContactPickerState(ContactEditorPorts ports, bool multi, std::vector<QString> selectedUids,
                                       bool sheet, QString unknownUser, Callbacks callbacks, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_multi(multi), m_sheet(sheet),
      m_unknownUser(std::move(unknownUser)), m_callbacks(std::move(callbacks)),
      m_selected(selectedUids), m_pinned(std::move(selectedUids)),
      m_listener(m_ports.contacts, "contact_picker_", this, [this] { contactsUpdated(); })
{
    m_rowsModel = new ContactRowsModel(this);
    // The model is filled once it is read, then follows every change of the list.
    connect(this, &ContactPickerState::listChanged, this, [this] {
        if (m_rowsModelUsed)
            m_rowsModel->update(rows());
    });
}

ContactPickerState::~ContactPickerState() = default;

// Ends only the contact book's reports; queries, taps and mode changes still work on the list.
void ContactPickerState::dispose()
{
    m_listener.dispose();
}

contact::ContactService* ContactPickerState::contacts() const
{
    return m_ports.contacts ? m_ports.contacts() : nullptr;
}

void ContactPickerState::contactsUpdated()
{
    // The version is part of the list's cache key, so it must go up before listChanged makes
    // readers ask for the rows. Without it they would get the old list.
    ++m_contactsVersion;
    emit listChanged();
}

// Whether a phone book contact can become a workspace contact now. Taps on such contacts and entry
// to the phone book both depend on it.
bool ContactPickerState::canPromote() const
{
    const contact::ContactService* book = contacts();
    return book && book->canStore();
}

void ContactPickerState::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    emit listChanged();
}

void ContactPickerState::clearSearch()
{
    setQuery({});
}

// Returns a reference into the caches, which the next call may rebuild; copy a contact out before
// doing anything that can change the list. There are two layers: m_base is the ordered list
// without a query, and m_visible the part of it that matches the query.
const std::vector<PickedContact>& ContactPickerState::visibleContacts() const
{
    // The phone book's size is enough to notice its loading, because loadPhonebook replaces the
    // list only while it is empty.
    const CacheKey key{m_query, m_phonebookMode, m_phonebook.size(), m_contactsVersion};
    if (m_cacheKey && *m_cacheKey == key)
        return m_showsBase ? m_base : m_visible;

    // The base ignores the query, so typing only filters again and does not fetch and sort the
    // contacts on each letter.
    CacheKey baseKey = key;
    baseKey.query.clear();
    if (!m_baseKey || !(*m_baseKey == baseKey)) {
        m_base.clear();
        if (m_phonebookMode) {
            m_base = m_phonebook;
        } else if (const contact::ContactService* book = contacts()) {
            std::vector<contact::SupabaseContact> all = book->contacts();
            // A pinned uid the loaded list lacks (a contact AI work staged) goes to the front;
            // the pinned ones of the list follow in its order, then the rest.
            std::vector<contact::SupabaseContact> pinnedFirst;
            if (!m_pinned.empty()) {
                // With a, x and y pinned, a loaded list of b, a, c, and x and y found only by uid,
                // the result is y, x, a, b, c.
                const QSet<QString> pinned(m_pinned.begin(), m_pinned.end());
                QSet<QString> present;
                for (const contact::SupabaseContact& c : all)
                    if (pinned.contains(c.uid))
                        present.insert(c.uid);
                for (const QString& uid : m_pinned) {
                    // Found uids are added to present as well, so a uid pinned twice gives one
                    // row. A uid the contact book cannot find gives none.
                    if (uid.isEmpty() || present.contains(uid))
                        continue;
                    if (std::optional<contact::SupabaseContact> found = book->contactByUid(uid)) {
                        present.insert(uid);
                        pinnedFirst.push_back(std::move(*found));
                    }
                }
                // The one pinned last leads.
                std::reverse(pinnedFirst.begin(), pinnedFirst.end());
                // It must be the stable variant, or the contacts within the pinned and unpinned
                // groups would lose the order of the list.
                std::stable_partition(all.begin(), all.end(),
                                      [&pinned](const contact::SupabaseContact& c) { return pinned.contains(c.uid); });
            }
            m_base.reserve(pinnedFirst.size() + all.size());
            for (contact::SupabaseContact& c : pinnedFirst)
                m_base.push_back({std::move(c), true});
            for (contact::SupabaseContact& c : all)
                m_base.push_back({std::move(c), true});
        }
        // The search texts are made when a query first needs them.
        m_searchable.clear();
        m_baseKey = baseKey;
    }

    const QString needle = m_query.trimmed().toLower();
    m_cacheKey = key;
    m_visible.clear();
    // Without a needle the base itself is returned, which saves copying the whole list. A query of
    // spaces counts as empty.
    m_showsBase = needle.isEmpty();
    if (m_showsBase)
        return m_base;
    // Entry i holds the lowercase texts of m_base[i], so the two vectors must keep the same order
    // and length.
    if (m_searchable.size() != m_base.size()) {
        m_searchable.clear();
        m_searchable.reserve(m_base.size());
        for (const PickedContact& p : m_base) {
            Searchable s;
            s.name = p.contact.name.value_or(QString()).toLower();
            s.values.reserve(qsizetype(p.contact.identifiers.size()));
            for (const contact::ContactIdentifier& identifier : p.contact.identifiers)
                s.values << identifier.value.toLower();
            m_searchable.push_back(std::move(s));
        }
    }
    for (std::size_t i = 0; i < m_base.size(); ++i) {
        const Searchable& s = m_searchable[i];
        // The needle may sit anywhere in the name or in any identifier, so "ann" finds "Joanna".
        // Identifiers are compared as stored: "12 34" does not match a phone kept as "1234".
        if (s.name.contains(needle) || std::any_of(s.values.begin(), s.values.end(), [&needle](const QString& value) {
                return value.contains(needle);
            }))
            m_visible.push_back(m_base[i]);
    }
    return m_visible;
}

QVariantMap ContactPickerState::rowOf(const PickedContact& picked) const
{
    const contact::SupabaseContact& c = picked.contact;
    // A contact without a uid is never shown as selected, even if the selection held an empty uid.
    const bool selected = !c.uid.isEmpty() && std::find(m_selected.begin(), m_selected.end(), c.uid) != m_selected.end();
    return {{QStringLiteral("uid"), c.uid},
            {QStringLiteral("name"), contact_text::displayName(c.name, c.identifiers, m_unknownUser)},
            {QStringLiteral("phone"), contact_text::firstPhone(c.identifiers)},
            {QStringLiteral("aiAdded"), picked.workspace && c.isAiAdded()},
            {QStringLiteral("selected"), selected},
            {QStringLiteral("workspace"), picked.workspace}};
}

QVariantList ContactPickerState::rows() const
{
    QVariantList out;
    const std::vector<PickedContact>& visible = visibleContacts();
    out.reserve(qsizetype(visible.size()));
    for (const PickedContact& picked : visible)
        out.append(rowOf(picked));
    return out;
}

QAbstractItemModel* ContactPickerState::rowsModel()
{
    // The flag is set for good on the first read. Until then listChanged skips the model, so a
    // picker that does not use it builds no rows for it.
    if (!m_rowsModelUsed) {
        m_rowsModelUsed = true;
        m_rowsModel->update(rows());
    }
    return m_rowsModel;
}

// An empty map means that no details page is open. The map is built from the newest copy at each
// read, so an edit saved from the page shows once it is read again.
QVariantMap ContactPickerState::details() const
{
    if (!m_details)
        return {};
    const PickedContact shown = contact_text::freshest(contacts(), *m_details);
    const contact::SupabaseContact& c = shown.contact;
    return {{QStringLiteral("uid"), c.uid},
            {QStringLiteral("name"), contact_text::displayName(c.name, c.identifiers, m_unknownUser)},
            {QStringLiteral("aiAdded"), shown.workspace && c.isAiAdded()},
            {QStringLiteral("workspace"), shown.workspace && !c.uid.isEmpty()},
            {QStringLiteral("rows"), contact_text::infoRows(c.identifiers)}};
}

void ContactPickerState::reportFailure(const char* what, const std::exception& error) const
{
    qCWarning(lcCollectionScreens) << "ContactPicker:" << what << "failed:" << error.what();
    if (m_ports.showError)
        m_ports.showError(QStringLiteral("common.error_occurred"));
}

// Turns a picked contact into one the workspace has: itself, an existing contact with the same
// phone, or a new one stored now. It throws when that fails, so the callers report the error and
// pass nothing on. The contact and the uid come by value because they must survive the wait.
Future<contact::SupabaseContact> ContactPickerState::getOrPromote(contact::ContactService* contacts,
                                                                  PickedContact picked, QString newUid)
{
    if (picked.workspace && !picked.contact.uid.isEmpty())
        co_return picked.contact;
    if (!contacts)
        throw StateError("no contact book");
    const std::vector<QString> keys = contact_text::phoneKeys(picked.contact.identifiers);
    // One shared phone key is enough to reuse an existing contact instead of adding a second.
    // E-mails are not compared, so a contact without phones always becomes a new one.
    if (!keys.empty()) {
        const QSet<QString> wanted(keys.begin(), keys.end());
        for (contact::SupabaseContact& existing : contacts->contacts())
            for (const QString& key : contact_text::phoneKeys(existing.identifiers))
                if (wanted.contains(key))
                    co_return std::move(existing);
    }
    // Without a workspace the contact would be stored nowhere; the field must not name it.
    if (!contacts->canStore())
        throw StateError("no current workspace to add the contact to");
    // Only the name and the identifiers are taken over; the phone book's own uid is not used in
    // the workspace.
    contact::SupabaseContact promoted;
    promoted.uid = std::move(newUid);
    promoted.name = picked.contact.name;
    promoted.identifiers = picked.contact.identifiers;
    promoted.source = QStringLiteral("user");
    Future<void> stored = contacts->upsertSupabaseContact(promoted);
    // Waiting comes before returning: a failed write throws here, so no field gets the uid of a
    // contact that was not stored.
    co_await stored;
    co_return promoted;
}

Future<void> ContactPickerState::toggle(PickedContact picked)
{
    // Remembered before the wait, because the user can switch lists while the contact is being
    // stored.
    const bool fromPhonebook = m_phonebookMode;
    contact::SupabaseContact chosen;
    try {
        Future<contact::SupabaseContact> promoting =
            getOrPromote(contacts(), std::move(picked), contact_text::newUid(m_ports));
        chosen = co_await async::guarded(this, std::move(promoting));
    } catch (const std::exception& error) {
        // A failed promotion leaves the selection, the mode and the query as they were.
        reportFailure("choosing a contact", error);
        co_return;
    }
    // Read after the wait, so that ticks made meanwhile are kept.
    std::vector<QString> next = m_selected;
    // The test uses the uid that came out of the promotion, so picking a phone book contact whose
    // workspace match is already selected removes that match.
    const auto present = std::find(next.begin(), next.end(), chosen.uid);
    if (present != next.end())
        next.erase(present);
    else
        next.push_back(chosen.uid);
    m_selected = next;
    // Only a pick made in the phone book leads back to the workspace list, and only if the user is
    // still there; a query typed after leaving is not wiped.
    if (fromPhonebook && m_phonebookMode) {
        m_phonebookMode = false;
        m_query.clear();
        emit queryChanged();
        emit modeChanged();
    }
    emit listChanged();
    if (m_callbacks.onSelectionChanged)
        m_callbacks.onSelectionChanged(next);
}

void ContactPickerState::tap(int row)
{
    const std::vector<PickedContact>& visible = visibleContacts();
    if (row < 0 || row >= int(visible.size()))
        return;
    // A copy, since the code below can change the list and with it the vector behind the
    // reference.
    PickedContact picked = visible[std::size_t(row)];
    // Workspace contacts need no storing, so they can be tapped even when nothing can be written.
    if (!picked.workspace && !canPromote())
        return;
    if (m_multi) {
        async::detach(toggle(std::move(picked)), "ContactPicker: toggling a contact");
        return;
    }
    // The picker closes at once; the choice reaches the field when it is a workspace contact.
    emit closeRequested();
    // The lambda captures nothing and gets all it needs by value. The picker may be gone once it
    // closes, while the coroutine still has to finish, so it must not touch this; that is also why
    // it does not call reportFailure.
    const auto deliver = [](contact::ContactService* book, PickedContact chosen, QString uid,
                            std::function<void(const contact::SupabaseContact&)> onSelected,
                            std::function<void(const QString&)> showError) -> Future<void> {
        try {
            Future<contact::SupabaseContact> promoting = getOrPromote(book, std::move(chosen), std::move(uid));
            const contact::SupabaseContact result = co_await promoting;
            if (onSelected)
                onSelected(result);
        } catch (const std::exception& error) {
            qCWarning(lcCollectionScreens) << "ContactPicker: choosing a contact failed:" << error.what();
            if (showError)
                showError(QStringLiteral("common.error_occurred"));
        }
    };
    async::detach(deliver(contacts(), std::move(picked), contact_text::newUid(m_ports), m_callbacks.onSelected,
                          m_ports.showError),
                  "ContactPicker: choosing a contact");
}

void ContactPickerState::enterPhonebook()
{
    if (!canPromote())
        return;
    m_phonebookMode = true;
    m_query.clear();
    emit queryChanged();
    emit modeChanged();
    emit listChanged();
    // The mode changes first and the rows follow when the read ends. A list already read is used
    // again for the life of the picker.
    if (m_phonebook.empty())
        async::detach(loadPhonebook(), "ContactPicker: reading the phone book");
}

void ContactPickerState::leavePhonebook()
{
    m_phonebookMode = false;
    m_query.clear();
    emit queryChanged();
    emit modeChanged();
    emit listChanged();
}

Future<void> ContactPickerState::loadPhonebook()
{
    // The loading flag stops a second read when the user leaves and enters again before the first
    // one ends.
    if (!m_phonebook.empty() || m_loadingPhonebook)
        co_return;
    contact::ContactService* book = contacts();
    if (!book)
        co_return;
    m_loadingPhonebook = true;
    // modeChanged also tells of loading, here at its start and again below at its end.
    emit modeChanged();
    std::vector<PickedContact> read;
    try {
        Future<std::vector<contact::PhonebookContact>> reading = book->phonebookContacts();
        std::vector<contact::PhonebookContact> rows = co_await async::guarded(this, std::move(reading));
        read.reserve(rows.size());
        for (contact::PhonebookContact& row : rows) {
            PickedContact picked;
            // Marks the contact as not yet in the workspace, which is what makes tap and
            // getOrPromote treat it as one to promote.
            picked.workspace = false;
            picked.contact.uid = std::move(row.uid);
            picked.contact.name = std::move(row.name);
            picked.contact.identifiers = std::move(row.identifiers);
            read.push_back(std::move(picked));
        }
    } catch (const std::exception& error) {
        // The list stays empty, and the next entry reads again.
        qCDebug(lcCollectionScreens) << "ContactPicker: reading the phone book failed:" << error.what();
        read.clear();
    }
    m_phonebook = std::move(read);
    m_loadingPhonebook = false;
    emit modeChanged();
    emit listChanged();
}

void ContactPickerState::openCreateForm()
{
    // The search text starts the new contact: as its phone if it looks like one, otherwise as its
    // name. The other field is cleared so that nothing is left from an earlier form.
    const QString query = m_query.trimmed();
    if (contact_text::looksLikePhone(query)) {
        m_createPhone = query;
        m_createName.clear();
    } else {
        m_createName = query;
        m_createPhone.clear();
    }
    m_creating = true;
    emit modeChanged();
}

void ContactPickerState::closeCreateForm()
{
    if (!m_creating)
        return;
    m_creating = false;
    emit modeChanged();
}

// Back to the plain workspace list in one step. All three fields change before the first signal,
// so no listener sees a mix of old and new state.
void ContactPickerState::resetInputState()
{
    m_phonebookMode = false;
    m_creating = false;
    m_query.clear();
    emit queryChanged();
    emit modeChanged();
    emit listChanged();
}

void ContactPickerState::contactCreated(const contact::SupabaseContact& created)
{
    if (!m_multi) {
        emit closeRequested();
        if (m_callbacks.onSelected)
            m_callbacks.onSelected(created);
        return;
    }
    std::vector<QString> next = m_selected;
    // Unlike a tap, creating never unticks: a uid already in the selection stays there once.
    if (std::find(next.begin(), next.end(), created.uid) == next.end())
        next.push_back(created.uid);
    m_selected = next;
    resetInputState();
    if (m_callbacks.onSelectionChanged)
        m_callbacks.onSelectionChanged(next);
}

ContactEditorState* ContactPickerState::makeCreateForm()
{
    // Made without a parent, so the caller has to take care of its life.
    auto* form = new ContactEditorState(m_ports, std::nullopt, m_createName, m_createPhone);
    // The callback is a plain function, which Qt does not disconnect when the picker goes away, so
    // the picker is checked on each call. The canceled connection below ends with the picker by
    // itself.
    QPointer<ContactPickerState> self(this);
    form->setOnSaved([self](const contact::SupabaseContact& created) {
        if (self)
            self->contactCreated(created);
    });
    connect(form, &ContactEditorState::canceled, this, &ContactPickerState::closeCreateForm);
    return form;
}

void ContactPickerState::openDetails(int row)
{
    const std::vector<PickedContact>& visible = visibleContacts();
    if (row < 0 || row >= int(visible.size()))
        return;
    // Kept as a copy, so the page stays on its contact when the list is filtered or reordered.
    m_details = visible[std::size_t(row)];
    m_editingDetails = false;
    emit modeChanged();
    emit listChanged();
}

void ContactPickerState::detailsBack()
{
    // Goes back one level at a time: from the form to the details, then from the details to the
    // list.
    if (m_editingDetails)
        m_editingDetails = false;
    else
        m_details.reset();
    emit modeChanged();
    emit listChanged();
}

void ContactPickerState::setEditingDetails(bool editing)
{
    // Only a workspace contact with a uid can be edited in place; for others the form would store
    // a new contact instead. Leaving is always allowed.
    const bool workspace = m_details && m_details->workspace && !m_details->contact.uid.isEmpty();
    if (editing && !workspace)
        return;
    if (m_editingDetails == editing)
        return;
    m_editingDetails = editing;
    emit modeChanged();
}

ContactEditorState* ContactPickerState::makeDetailsForm()
{
    if (!m_details)
        return nullptr;
    // Starts from the newest copy, as the contact may have changed since the page was opened.
    auto* form = new ContactEditorState(m_ports, contact_text::freshest(contacts(), *m_details), {}, {});
    const auto leave = [this] { setEditingDetails(false); };
    connect(form, &ContactEditorState::saved, this, leave);
    connect(form, &ContactEditorState::canceled, this, leave);
    return form;
}

void ContactPickerState::copy(const QString& value) const
{
    if (m_ports.copyText)
        m_ports.copyText(value.trimmed());
}

// Gives null for a row outside the visible list. The card gets its own copy of the contact and
// follows the contact book by itself, so later changes of the picker's list do not affect it.
ContactDetailsCardState* ContactPickerState::makeCard(int row)
{
    const std::vector<PickedContact>& visible = visibleContacts();
    if (row < 0 || row >= int(visible.size()))
        return nullptr;
    return new ContactDetailsCardState(m_ports, visible[std::size_t(row)], m_unknownUser);
}

} // namespace pellum::collection
