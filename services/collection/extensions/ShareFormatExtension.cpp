/*
 * Turns a record into plain text in two stages. Each value is first rendered to a string stored
 * under its field's uid; the collection's share format is then filled from that table line by
 * line, and the same table feeds a plain list of labels when the format yields nothing but blanks.
 * Values that hold people take their own path: their uids are resolved through the environment and
 * the results end in nameWithExtras, while other values use their own display text. Nothing is
 * kept between calls except the compiled token expression.
 */
#include "services/collection/extensions/ShareFormatExtension.h"

#include "services/collection/models/Collection.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/Record.h"
#include "services/collection/models/field_value/ListFieldValues.h"
#include "services/collection/models/field_value/StringFieldValues.h"
#include "services/user/models/OrganisationUser.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <algorithm>

namespace pellum::collection {

// The single capture group is the uid without its braces; formattedLine reads it as captured(1),
// so a group added in front of it would break the field look-up.
const char* const shareFormatTokenPattern =
    "\\{\\{([a-f0-9]{8}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{4}-[a-f0-9]{12})\\}\\}";

namespace share_format {

// Compares exactly and trims nothing, so callers pass trimmed texts. Extras are checked against
// the name but not against each other: "Ann" with {"555", "", "Ann"} gives "Ann (555)", while
// "Ann" with {"555", "555"} gives "Ann (555, 555)".
QString nameWithExtras(const QString& name, const QStringList& candidates)
{
    QStringList extras;
    for (const QString& extra : candidates) {
        if (!extra.isEmpty() && extra != name)
            extras.append(extra);
    }
    if (name.isEmpty())
        return extras.join(QStringLiteral(", "));
    if (extras.isEmpty())
        return name;
    return name + QStringLiteral(" (") + extras.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString teamMemberShareText(const user::OrganisationUser& member)
{
    const user::User& u = member.users;
    return nameWithExtras(u.fullName.value_or(QString()).trimmed(),
                          {u.phone.value_or(QString()).trimmed(), u.email.value_or(QString()).trimmed()});
}

// The scheme must match exactly, case included. One pass over the identifiers keeps their stored
// order even when two schemes are asked for, as contactEmails does.
QStringList identifiersOf(const ContactEntry& contact, const QSet<QString>& schemes)
{
    QStringList out;
    for (const ContactIdentifier& id : contact.identifiers) {
        const QString value = id.value.trimmed();
        if (schemes.contains(id.scheme) && !value.isEmpty())
            out.append(value);
    }
    return out;
}

QStringList contactPhones(const ContactEntry& contact)
{
    return identifiersOf(contact, {QStringLiteral("tel")});
}

QStringList contactEmails(const ContactEntry& contact)
{
    return identifiersOf(contact, {QStringLiteral("mailto"), QStringLiteral("email")});
}

QString contactShareText(const ContactEntry& contact)
{
    return nameWithExtras(contact.name.value_or(QString()).trimmed(), contactPhones(contact) + contactEmails(contact));
}

// The environment's contacts pointer may be null; that reads as a contact that was not found.
std::optional<ContactEntry> contactByUid(const QString& uid, const CollectionEnvironment& environment)
{
    const auto& contacts = environment.contacts;
    return contacts ? contacts->contactByUid(uid) : std::nullopt;
}

// A blank uid and a uid without a member both give an empty text, which later counts as an
// unfilled token and leaves the field out of the default list.
QString singleTeamMemberShare(const TeamMemberValue& value, const CollectionEnvironment& environment)
{
    const QString uid = value.text().trimmed();
    if (uid.isEmpty())
        return {};
    const auto member = environment.memberByUid(uid);
    return member ? teamMemberShareText(*member) : QString();
}

//! The texts of the resolved entries at the positions of the stored uids that are not
//! blank, the empty ones left out, joined with ", ".
template<typename Entry, typename TextOf>
QString joinedShares(const std::vector<QString>& uids, const std::vector<std::optional<Entry>>& resolved, TextOf textOf)
{
    QStringList texts;
    for (std::size_t i = 0; i < uids.size(); ++i) {
        // The two lists are matched by position, so a skipped entry must still advance the index.
        // The size check keeps a shorter resolved list from being read past its end.
        if (uids[i].trimmed().isEmpty() || i >= resolved.size() || !resolved[i])
            continue;
        const QString text = textOf(*resolved[i]);
        if (!text.isEmpty())
            texts.append(text);
    }
    return texts.join(QStringLiteral(", "));
}

QString multiTeamMemberShare(const MultiPersonFieldValue& value, const CollectionEnvironment& environment)
{
    return joinedShares(value.uids(), value.resolvedUsers(environment), teamMemberShareText);
}

QString singleContactShare(const ContactValue& value, const CollectionEnvironment& environment)
{
    const QString uid = value.text().trimmed();
    if (uid.isEmpty())
        return {};
    const auto contact = contactByUid(uid, environment);
    return contact ? contactShareText(*contact) : QString();
}

QString multiContactShare(const MultiContactValue& value, const CollectionEnvironment& environment)
{
    return joinedShares(value.uids(), value.resolvedContacts(environment), contactShareText);
}

// Kinds of value without a branch here share their display text. The try block spans the look-ups
// as well as display(), so a failure in either empties this one field only.
QString shareDisplay(const FieldValue& value, const CollectionEnvironment& environment)
{
    try {
        if (const auto* v = dynamic_cast<const TeamMemberValue*>(&value))
            return singleTeamMemberShare(*v, environment);
        if (const auto* v = dynamic_cast<const MultiPersonFieldValue*>(&value))
            return multiTeamMemberShare(*v, environment);
        if (const auto* v = dynamic_cast<const ContactValue*>(&value))
            return singleContactShare(*v, environment);
        if (const auto* v = dynamic_cast<const MultiContactValue*>(&value))
            return multiContactShare(*v, environment);
        return value.display(environment);
    } catch (...) {
        // A value that cannot be shown (a missing workspace, an unreadable option) shares
        // as nothing; the rest of the record still does.
        return {};
    }
}

QString buildDefault(const Collection& collection, const QHash<QString, QString>& texts)
{
    // Sorts a copy, because only Collection::fromJson orders the fields; make and copyWith store
    // them as given. The stable sort keeps fields with equal indexes in their stored order.
    std::vector<SchemaFieldPtr> fields = collection.fields();
    std::stable_sort(fields.begin(), fields.end(),
                     [](const SchemaFieldPtr& a, const SchemaFieldPtr& b) { return a->index() < b->index(); });
    QStringList lines;
    for (const SchemaFieldPtr& field : fields) {
        if (field->type() == FieldType::file)
            continue;
        const auto it = texts.find(field->uid());
        if (it == texts.end() || it->trimmed().isEmpty())
            continue;
        const QString name = field->name().trimmed();
        lines.append((name.isEmpty() ? field->key() : name) + QStringLiteral(": ") + *it);
    }
    return lines.join(QLatin1Char('\n'));
}

//! The line with its tokens replaced, or none when it is to be dropped.
std::optional<QString> formattedLine(const QString& line, const QRegularExpression& token,
                                     const QSet<QString>& known, const QHash<QString, QString>& texts)
{
    QString out;
    qsizetype last = 0;
    bool any = false;
    bool anyFilled = false;
    for (auto it = token.globalMatch(line); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const QString uid = match.captured(1);
        // One unknown uid drops the whole line, even if other tokens on it have text.
        if (!known.contains(uid))
            return std::nullopt;
        const QString text = texts.value(uid);
        any = true;
        anyFilled = anyFilled || !text.trimmed().isEmpty();
        // Copies the literal stretch since the previous token, then the text. For "Tel: {{a}} /
        // {{b}}", with a and b standing for uids, a = "5" and b empty, out grows to "Tel: 5" and
        // then "Tel: 5 / "; one filled token is enough to keep the line. Matching runs over the
        // original line, so braces inside an inserted text are not expanded.
        out += line.mid(last, match.capturedStart() - last) + text;
        last = match.capturedEnd();
    }
    if (!any)
        return line;
    if (!anyFilled)
        return std::nullopt;
    return out + line.mid(last);
}

} // namespace share_format

ShareFormatResult shareContent(const Record& record, const Collection& collection, const CollectionEnvironment& environment)
{
    QHash<QString, QString> texts;
    // Null values are skipped, and a later value for the same field replaces an earlier one. A
    // field without a value is simply absent from the table, which formattedLine reads as empty.
    for (const FieldValuePtr& value : record.values()) {
        if (value)
            texts.insert(value->fieldUid(), share_format::shareDisplay(*value, environment));
    }
    const QString format = collection.shareFormat();
    if (!format.trimmed().isEmpty()) {
        static const QRegularExpression token(QString::fromLatin1(shareFormatTokenPattern));
        // The known uids come from the schema and not from the table of texts, so a field that is
        // merely empty is told apart from one that no longer exists.
        QSet<QString> known;
        for (const SchemaFieldPtr& field : collection.fields())
            known.insert(field->uid());
        QStringList lines;
        for (const QString& line : format.split(QLatin1Char('\n'))) {
            if (auto kept = share_format::formattedLine(line, token, known, texts))
                lines.append(*kept);
        }
        const QString text = lines.join(QLatin1Char('\n'));
        // Lines without tokens are kept as they are, so a format with a fixed heading still counts
        // as filled when its token lines have all been dropped. The default list is used only if
        // what remains is blank.
        if (!text.trimmed().isEmpty())
            return {text};
    }
    return {share_format::buildDefault(collection, texts)};
}

} // namespace pellum::collection
