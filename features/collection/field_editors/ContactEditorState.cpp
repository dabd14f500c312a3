/*
 * Holds the contact form's typed rows and turns them into one contact to store. The constructor
 * splits a contact's identifiers into phones, e-mails and a remainder, and identifiers() joins
 * them again on save. saveNow checks and builds the contact, then store writes it and reports the
 * outcome. While m_saving is set, neither another save nor a cancel gets through.
 */
#include "features/collection/field_editors/ContactEditorState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "services/contact/service/ContactService.h"

#include <QtCore/QVariantMap>

namespace pellum::collection {

ContactEditorState::ContactEditorState(ContactEditorPorts ports, std::optional<PickedContact> editing,
                                       QString initialName, QString initialPhone, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_editing(std::move(editing))
{
    if (!m_editing) {
        m_name = std::move(initialName);
        addRow(m_phones, std::move(initialPhone));
        addRow(m_emails, {});
        return;
    }
    const contact::SupabaseContact& c = m_editing->contact;
    m_name = c.name && !c.name->isEmpty() ? *c.name : std::move(initialName);
    for (const contact::ContactIdentifier& identifier : c.identifiers) {
        if (identifier.scheme == QLatin1String("tel"))
            addRow(m_phones, identifier.value);
        else if (contact_text::isEmailScheme(identifier.scheme))
            addRow(m_emails, identifier.value);
        else
            m_otherIdentifiers.push_back(identifier);
    }
    // The form needs at least one row of each kind to type into; blank rows are dropped again when
    // saving.
    if (m_phones.empty())
        addRow(m_phones, {});
    if (m_emails.empty())
        addRow(m_emails, {});
}

void ContactEditorState::setName(const QString& name)
{
    // An unchanged text emits nothing, so a bound input that writes back its own text does not
    // start a loop.
    if (name == m_name)
        return;
    m_name = name;
    emit formChanged();
}

QVariantList ContactEditorState::rowsOf(const std::vector<Row>& rows)
{
    QVariantList out;
    for (const Row& row : rows)
        out.append(QVariantMap{{QStringLiteral("key"), row.key}, {QStringLiteral("text"), row.text}});
    return out;
}

QStringList ContactEditorState::textsOf(const std::vector<Row>& rows)
{
    QStringList out;
    for (const Row& row : rows)
        out << row.text;
    return out;
}

// Trims each row and skips the blank ones. The save check, the name fallback and the stored
// identifiers share this, so they agree on what counts as filled.
QStringList ContactEditorState::filled(const std::vector<Row>& rows)
{
    QStringList out;
    for (const Row& row : rows) {
        const QString text = row.text.trimmed();
        if (!text.isEmpty())
            out << text;
    }
    return out;
}

bool ContactEditorState::canSave() const
{
    return !m_name.trimmed().isEmpty() || !filled(m_phones).isEmpty() || !filled(m_emails).isEmpty();
}

QString ContactEditorState::resolvedName() const
{
    if (!m_name.trimmed().isEmpty())
        return m_name.trimmed();
    // With a blank name, a blank first phone row and "4912" in the second, the contact is named
    // "4912", while identifiers() stores that phone as "+4912".
    const QStringList candidates = filled(m_phones) + filled(m_emails);
    return candidates.isEmpty() ? QString() : candidates.front();
}

std::vector<contact::ContactIdentifier> ContactEditorState::identifiers() const
{
    // Rows "4912" and "+155" with one e-mail give "+4912" as primary, then "+155" and the e-mail,
    // neither primary. The index counts filled rows only, so a blank first row does not take the
    // primary mark with it.
    std::vector<contact::ContactIdentifier> out;
    const QStringList phones = filled(m_phones);
    for (int i = 0; i < phones.size(); ++i) {
        const QString& phone = phones.at(i);
        out.push_back({QStringLiteral("tel"), phone.startsWith(QLatin1Char('+')) ? phone : QLatin1Char('+') + phone,
                       i == 0});
    }
    const QStringList emails = filled(m_emails);
    for (int i = 0; i < emails.size(); ++i)
        out.push_back({QStringLiteral("mailto"), emails.at(i), i == 0 && phones.isEmpty()});
    // The form has no rows for these, so they are added back here; otherwise editing a contact
    // would drop them.
    out.insert(out.end(), m_otherIdentifiers.begin(), m_otherIdentifiers.end());
    return out;
}

void ContactEditorState::setRow(std::vector<Row>& rows, int row, const QString& text)
{
    if (row < 0 || row >= int(rows.size()) || rows[std::size_t(row)].text == text)
        return;
    // The row's own input holds the text already: only Save follows.
    rows[std::size_t(row)].text = text;
    emit formChanged();
}

void ContactEditorState::addRow(std::vector<Row>& rows, QString text)
{
    // Keys only count up and are not reused, so removing a row in the middle leaves the other
    // rows' keys as they were.
    rows.push_back({m_nextKey++, std::move(text)});
}

void ContactEditorState::removeRow(std::vector<Row>& rows, int row)
{
    if (rows.size() < 2 || row < 0 || row >= int(rows.size()))
        return;
    rows.erase(rows.begin() + row);
    // Both signals are needed: the rows are drawn anew, and removing the last filled row can turn
    // canSave false.
    emit rowsChanged();
    emit formChanged();
}

void ContactEditorState::setPhone(int row, const QString& text)
{
    setRow(m_phones, row, text);
}

void ContactEditorState::setEmail(int row, const QString& text)
{
    setRow(m_emails, row, text);
}

void ContactEditorState::addPhone()
{
    addRow(m_phones, {});
    // No formChanged here, since a blank row changes neither the name nor canSave.
    emit rowsChanged();
}

void ContactEditorState::addEmail()
{
    addRow(m_emails, {});
    emit rowsChanged();
}

void ContactEditorState::removePhone(int row)
{
    removeRow(m_phones, row);
}

void ContactEditorState::removeEmail(int row)
{
    removeRow(m_emails, row);
}

void ContactEditorState::cancel()
{
    // Ignored during a save, so canceled cannot be followed by the saved signal of the same save.
    if (!m_saving)
        emit canceled();
}

void ContactEditorState::save()
{
    async::detach(saveNow(), "ContactEditor: saving the contact");
}

Future<void> ContactEditorState::saveNow()
{
    if (m_saving || !canSave())
        return Future<void>::ready();
    // Set before any waiting starts, so a second press during the store returns at the check above
    // and writes nothing.
    m_saving = true;
    emit savingChanged();
    contact::SupabaseContact contact;
    // Starting from the whole contact keeps the fields the form does not show. A phone book
    // contact, or one without a uid, gets a new uid instead.
    if (m_editing && m_editing->workspace && !m_editing->contact.uid.isEmpty()) {
        contact = m_editing->contact;
    } else {
        contact.uid = contact_text::newUid(m_ports);
        contact.source = QStringLiteral("user");
    }
    contact.name = resolvedName();
    contact.identifiers = identifiers();
    return store(std::move(contact));
}

// Takes the contact by value, because a coroutine's parameters must outlast the wait and the
// contact is used again after it.
Future<void> ContactEditorState::store(contact::SupabaseContact contact)
{
    contact::ContactService* contacts = m_ports.contacts ? m_ports.contacts() : nullptr;
    bool stored = false;
    try {
        // Thrown inside the try so that a missing contact book ends like a failed write: logged,
        // shown, and m_saving cleared below.
        if (!contacts)
            throw StateError("no contact book");
        Future<void> writing = contacts->upsertSupabaseContact(contact);
        co_await async::guarded(this, std::move(writing));
        stored = true;
    } catch (const std::exception& error) {
        // The form stays as typed, so the user can press Save again.
        qCWarning(lcCollectionScreens) << "ContactEditor: storing the contact failed:" << error.what();
        if (m_ports.showError)
            m_ports.showError(QStringLiteral("common.error_occurred"));
    }
    // Cleared on success and failure alike, and before saved is emitted, so a failed form can be
    // saved or cancelled again.
    m_saving = false;
    emit savingChanged();
    if (!stored)
        co_return;
    if (m_onSaved)
        m_onSaved(contact);
    emit saved(contact.uid);
}

} // namespace pellum::collection
