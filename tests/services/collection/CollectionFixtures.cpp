/*
 * Supplies the fields, contacts, units, members and environment that the collection tests run on.
 * Fields take the same path as backend data: fieldJson writes the JSON and readField parses it. A
 * TestCollectionEnvironment owns one environment object, and both the constructor and useFakes
 * fill it through change(), so whoever already holds it sees later edits.
 */
#include "CollectionFixtures.h"

#include "core/errors/Errors.h"
#include "services/collection/models/CollectionEnvironment.h"
#include "services/collection/models/FieldKeyCache.h"
#include "services/user/models/OrganisationUser.h"

#include <QtCore/QStringList>

#include <fstream>

namespace pellum::test {


namespace {

//! The text under a dotted key of the program's English table; the key itself when the
//! table lacks it, as the program shows it.
QString englishText(const QString& key)
{
    // Parsed once, on the first lookup, and kept for the rest of the process. A missing or
    // malformed table makes parse throw.
    static const collection::Json table = [] {
        std::ifstream in(PELLUM_TEXT_TABLE);
        return collection::Json::parse(in);
    }();
    const collection::Json* node = &table;
    for (const QString& part : key.split(QLatin1Char('.'))) {
        // On a node that is not an object, find returns end(), so a key that runs on past a text
        // also comes back unchanged.
        const auto it = node->find(part.toStdString());
        if (it == node->end())
            return key;
        node = &*it;
    }
    // A key that stops at a group of texts, not at a text, has nothing to show and is returned
    // itself.
    return node->is_string() ? QString::fromStdString(node->get<std::string>()) : key;
}

} // namespace

collection::Json fieldJson(const std::string& type, const std::string& name, int index, collection::Json config,
                           collection::Json description)
{
    collection::Json out = collection::Json::object();
    // Type and index make the uid: "number" with index 1 gives f-number-1. Two fields of one
    // collection therefore need different indexes if they share a type.
    out["uid"] = "f-" + type + "-" + std::to_string(index);
    out["collection"] = "c-1";
    out["index"] = index;
    out["name"] = name;
    out["type"] = type;
    // A null config is left out of the JSON, while a null description is written as null.
    if (!config.is_null())
        out["config"] = std::move(config);
    out["description"] = std::move(description);
    out["created_at"] = "2024-05-01T07:30:00.000Z";
    return out;
}

collection::SchemaFieldPtr readField(const collection::Json& json)
{
    collection::FieldKeyCache keys;
    return collection::SchemaField::fromJson(json, keys);
}

std::optional<collection::ContactEntry> FakeContacts::contactByUid(const QString& uid) const
{
    for (const collection::ContactEntry& contact : contacts()) {
        if (contact.uid == uid)
            return contact;
    }
    return std::nullopt;
}

std::vector<collection::ContactEntry> FakeContacts::contacts() const
{
    return {{QStringLiteral("c1"), QStringLiteral("Anna"), QStringLiteral("Anna"),
             {{QStringLiteral("tel"), QStringLiteral("+49 30 5550")}, {QStringLiteral("email"), QStringLiteral("anna@example.org")}}},
            {QStringLiteral("c2"), QStringLiteral("+49 30 1234"), std::nullopt,
             {{QStringLiteral("tel"), QStringLiteral("+49 30 1234")}}}};
}

std::optional<collection::Unit> FakeUnits::getUnit(const QString& id) const
{
    // Searches the weight units alone; a further unit type in getUnitsByType would have to be
    // searched here too.
    for (const collection::Unit& unit : getUnitsByType(QStringLiteral("weight"))) {
        if (unit.id == id)
            return unit;
    }
    return std::nullopt;
}

std::vector<collection::Unit> FakeUnits::getUnitsByType(const QString& unitTypeKey) const
{
    if (unitTypeKey != QLatin1String("weight"))
        return {};
    return {{QStringLiteral("kg"), unitTypeKey, QStringLiteral("Kilogram"), QStringLiteral("kg")},
            {QStringLiteral("pc"), unitTypeKey, QStringLiteral("Piece"), std::nullopt}};
}

user::OrganisationUser member(const char* userUid, std::optional<QString> fullName)
{
    user::OrganisationUser m;
    m.user = QString::fromLatin1(userUid);
    m.users.fullName = std::move(fullName);
    return m;
}

void TestCollectionEnvironment::useFakes(std::vector<user::OrganisationUser> members)
{
    // An empty list means the default member, so a test that wants no members has to use change()
    // instead.
    if (members.empty())
        members.push_back(member("u1", QStringLiteral("Ben Ito")));
    // The outer lambda runs before useFakes returns and may refer to members. The inner one stays
    // in the environment and needs its own copy.
    change([&members](collection::CollectionEnvironment& env) {
        env.contacts = std::make_shared<FakeContacts>();
        env.units = std::make_shared<FakeUnits>();
        env.countryCode = [] { return QStringLiteral("US"); };
        env.members = [members] { return members; };
    });
}

void TestCollectionEnvironment::change(const std::function<void(collection::CollectionEnvironment&)>& edit)
{
    edit(*m_environment);
}

// m_shared is initialised from m_environment, which works because the class declares m_environment
// first.
TestCollectionEnvironment::TestCollectionEnvironment(bool withWorkspace)
    : m_environment(std::make_shared<collection::CollectionEnvironment>()), m_shared(m_environment)
{
    change([withWorkspace](collection::CollectionEnvironment& env) {
        if (withWorkspace)
            env.currentOrganisation = [] { return QStringLiteral("org-1"); };
        env.text = [](const QString& key) { return englishText(key); };
    });
}

} // namespace pellum::test
