/*
 * Keeps a callback registered with the contact book for its owner, and turns contact identifiers
 * into names, summaries, phone digits and detail rows. The listener remembers the book it
 * registered with and lets go of it in dispose, which the destructor also runs. The text helpers
 * hold no state of their own and tell identifiers apart by scheme, "tel" for phones and
 * isEmailScheme for e-mails.
 */
#include "features/collection/field_editors/ContactText.h"

#include "core/utils/CountriesUtil.h"
#include "features/collection/field_editors/ContactEditorPorts.h"
#include "services/contact/service/ContactService.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>
#include <QtCore/QVariantMap>

#include <utility>

namespace pellum::collection {

ContactBookListener::ContactBookListener(std::function<contact::ContactService*()> contacts, const std::string& prefix,
                                         const void* identity, std::function<void()> onUpdated)
    : m_key(prefix + std::to_string(reinterpret_cast<quintptr>(identity)))
{
    // An empty function or a null book leaves m_book null: nothing is registered and dispose has
    // nothing to take back.
    if (contact::ContactService* book = contacts ? contacts() : nullptr) {
        book->setContactsUpdatedCallback(m_key, std::move(onUpdated));
        m_book = book;
        m_bookLifetime = book->lifetime();
    }
}

ContactBookListener::~ContactBookListener()
{
    dispose();
}

void ContactBookListener::dispose()
{
    // Clearing m_book first makes a second call, such as the destructor's after an explicit
    // dispose, do nothing. The raw pointer does not keep the book alive, so it is followed only
    // while the lifetime token has not expired.
    contact::ContactService* book = std::exchange(m_book, nullptr);
    if (book && !m_bookLifetime.expired())
        book->disposeContactsUpdatedCallback(m_key);
    m_bookLifetime.reset();
}

} // namespace pellum::collection

namespace pellum::collection::contact_text {

QString displayName(const std::optional<QString>& name, const std::vector<contact::ContactIdentifier>& identifiers,
                    const QString& unknown)
{
    if (name && !name->trimmed().isEmpty())
        return name->trimmed();
    for (const contact::ContactIdentifier& identifier : identifiers)
        if (!identifier.value.trimmed().isEmpty())
            return identifier.value.trimmed();
    return unknown;
}

QString firstPhone(const std::vector<contact::ContactIdentifier>& identifiers)
{
    for (const contact::ContactIdentifier& identifier : identifiers)
        if (identifier.scheme == QLatin1String("tel") && !identifier.value.trimmed().isEmpty())
            return identifier.value.trimmed();
    return {};
}

QString summaryOf(const contact::SupabaseContact& contact, const QString& unknown)
{
    const QString name = displayName(contact.name, contact.identifiers, unknown);
    QString phone;
    QString email;
    bool phoneSeen = false;
    bool emailSeen = false;
    // The flags mark the first identifier of each kind as taken even when its value is blank; a
    // later phone does not replace it, whereas firstPhone goes on to the next one.
    for (const contact::ContactIdentifier& identifier : contact.identifiers) {
        if (!phoneSeen && identifier.scheme == QLatin1String("tel")) {
            phone = identifier.value.trimmed();
            phoneSeen = true;
        } else if (!emailSeen && isEmailScheme(identifier.scheme)) {
            email = identifier.value.trimmed();
            emailSeen = true;
        }
    }
    QStringList parts;
    if (!phone.isEmpty())
        parts << phone;
    if (!email.isEmpty())
        parts << email;
    if (parts.isEmpty())
        return name;
    // Ann with the phone 555 0100 and no e-mail gives "Ann (555 0100)". Without a name,
    // displayName falls back to the phone, giving "555 0100 (555 0100)".
    return name + QStringLiteral(" (") + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString digits(const QString& text)
{
    return utils::CountriesUtil::digitsOf(text);
}

std::vector<QString> phoneKeys(const std::vector<contact::ContactIdentifier>& identifiers)
{
    std::vector<QString> out;
    for (const contact::ContactIdentifier& identifier : identifiers) {
        if (identifier.scheme != QLatin1String("tel"))
            continue;
        QString key = digits(identifier.value);
        if (!key.isEmpty())
            out.push_back(std::move(key));
    }
    return out;
}

bool isEmailScheme(const QString& scheme)
{
    return scheme == QLatin1String("mailto") || scheme == QLatin1String("email");
}

bool looksLikePhone(const QString& text)
{
    static const QRegularExpression phoneChars(QStringLiteral("^[+0-9\\s\\-()]+$"));
    // The pattern limits the characters and the count asks for enough digits: "+1 (555) 12" has 6
    // and passes, "555-12" has 5 and fails, and so does a text of spaces alone.
    return !text.isEmpty() && phoneChars.match(text).hasMatch() && digits(text).size() >= 6;
}

QVariantList infoRows(const std::vector<contact::ContactIdentifier>& identifiers)
{
    QVariantList rows;
    for (const contact::ContactIdentifier& identifier : identifiers) {
        const QString value = identifier.value.trimmed();
        const bool phone = identifier.scheme == QLatin1String("tel");
        if (value.isEmpty() || (!phone && !isEmailScheme(identifier.scheme)))
            continue;
        rows.append(QVariantMap{{QStringLiteral("value"), value}, {QStringLiteral("phone"), phone}});
    }
    return rows;
}

PickedContact freshest(const contact::ContactService* contacts, const PickedContact& picked)
{
    // Contacts that are not in the workspace return before the lookup, so their uid is not
    // searched for in the contact book.
    if (!contacts || !picked.workspace || picked.contact.uid.isEmpty())
        return picked;
    if (std::optional<contact::SupabaseContact> fresh = contacts->contactByUid(picked.contact.uid))
        return {std::move(*fresh), true};
    return picked;
}

QString newUid(const ContactEditorPorts& ports)
{
    if (ports.newUid)
        return ports.newUid();
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace pellum::collection::contact_text
