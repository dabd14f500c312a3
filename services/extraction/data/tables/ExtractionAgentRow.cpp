#include "services/extraction/data/tables/ExtractionAgentRow.h"

#include "services/extraction/data/tables/RowFields_p.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/models/LegacyAgentUpgrade.h"

#include <utility>
#include <vector>

namespace pellum::extraction {

namespace extraction_agent_row {

using rowfield::Field;
using rowfield::Kind;
using database::Value;

std::vector<Field> fieldsOf(const ExtractionAgentRow& r)
{
    using rowfield::integer;
    using rowfield::text;
    return {
        {"id", "id", Kind::integer, integer(r.id)},
        {"uid", "uid", Kind::text, Value(r.uid)},
        {"organisation", "organisation", Kind::text, Value(r.organisation)},
        {"userUid", "user_uid", Kind::text, Value(r.userUid)},
        {"enabled", "enabled", Kind::boolean, Value(r.enabled)},
        {"collections", "collections", Kind::json, rowfield::jsonText(r.collections)},
        {"cadenceMinutes", "cadence_minutes", Kind::integer, Value(r.cadenceMinutes)},
        {"autoAccept", "auto_accept", Kind::boolean, Value(r.autoAccept)},
        {"lastRunAt", "last_run_at", Kind::seconds, integer(r.lastRunAt)},
        {"nextRunAt", "next_run_at", Kind::seconds, integer(r.nextRunAt)},
        {"leaseDevice", "lease_device", Kind::text, text(r.leaseDevice)},
        {"leaseUntil", "lease_until", Kind::seconds, integer(r.leaseUntil)},
        {"createdBy", "created_by", Kind::text, text(r.createdBy)},
        {"updatedBy", "updated_by", Kind::text, text(r.updatedBy)},
        {"createdAt", "created_at", Kind::seconds, Value(r.createdAt)},
        {"updatedAt", "updated_at", Kind::seconds, integer(r.updatedAt)},
    };
}

} // namespace extraction_agent_row

void ExtractionAgentsCompanion::validate(bool inserting) const
{
    TableCompanion::validate(inserting, {"collections"});
}

// Columns that the table may leave NULL are fetched through at, and those a row cannot do without
// through need. The alias goes along with each lookup, so the same code can read rows whose
// columns carry a prefix.
ExtractionAgentRow ExtractionAgentRow::read(const database::Row& row, const std::string& alias)
{
    using rowfield::optionalInteger;
    using rowfield::optionalText;
    const auto at = [&](const char* column) -> const database::Value& { return rowfield::at(row, alias, column); };
    const auto need = [&](const char* column) -> const database::Value& {
        return rowfield::required(row, alias, column);
    };
    ExtractionAgentRow r;
    r.id = optionalInteger(at("id"));
    r.uid = need("uid").toQString();
    r.organisation = need("organisation").toQString();
    r.userUid = need("user_uid").toQString();
    // Flags are stored as integers, and a value other than 0 counts as true.
    r.enabled = need("enabled").toInt() != 0;
    r.collections = rowfield::jsonList(need("collections"), "collections");
    r.cadenceMinutes = need("cadence_minutes").toInt();
    r.autoAccept = need("auto_accept").toInt() != 0;
    r.lastRunAt = optionalInteger(at("last_run_at"));
    r.nextRunAt = optionalInteger(at("next_run_at"));
    r.leaseDevice = optionalText(at("lease_device"));
    r.leaseUntil = optionalInteger(at("lease_until"));
    r.createdBy = optionalText(at("created_by"));
    r.updatedBy = optionalText(at("updated_by"));
    r.createdAt = need("created_at").toInt();
    r.updatedAt = optionalInteger(at("updated_at"));
    return r;
}

ExtractionAgentRow ExtractionAgentRow::of(const ExtractionAgent& agent)
{
    using rowfield::wholeSeconds;
    ExtractionAgentRow r;
    r.id = agent.id();
    r.uid = agent.uid();
    r.organisation = agent.organisation();
    r.userUid = agent.userUid();
    r.enabled = agent.enabled();
    // Starts from an empty array, so an agent without watches is stored as a list with no entries
    // and not as JSON null.
    r.collections = Json::array();
    for (const ExtractionWatch& watch : agent.collections())
        r.collections.push_back(watch.toJson());
    // The namespace is needed: inside this struct the bare name cadenceMinutes means the data
    // member, which hides the function.
    r.cadenceMinutes = extraction::cadenceMinutes(agent.cadence());
    r.autoAccept = agent.autoAccept();
    // Fractions of a second are lost here, so an agent that is saved and loaded again can differ
    // slightly from the one in memory. Times that are not set stay unset.
    r.lastRunAt = wholeSeconds(agent.lastRunAt());
    r.nextRunAt = wholeSeconds(agent.nextRunAt());
    r.leaseDevice = agent.leaseDevice();
    r.leaseUntil = wholeSeconds(agent.leaseUntil());
    r.createdBy = agent.createdByUid();
    r.updatedBy = agent.updatedByUid();
    r.createdAt = rowfield::seconds(agent.createdAt());
    r.updatedAt = wholeSeconds(agent.updatedAt());
    return r;
}

// Copies the row's values into a new agent and leaves the row unchanged, so it can be called
// repeatedly.
ExtractionAgent ExtractionAgentRow::toDomain(const WallClock& now) const
{
    using rowfield::instant;
    ExtractionAgent::Make make;
    make.id = id;
    make.uid = uid;
    make.enabled = enabled;
    // The upgrade runs first because watchesOf expects the watch objects in their current form.
    // The row's auto-accept flag is used up in this step: it is not handed to the agent, and of
    // takes the flag from the agent again when saving.
    make.collections = watchesOf(LegacyAgentUpgrade::watches(collections, autoAccept), now);
    make.cadence = extraction::cadenceFromMinutes(cadenceMinutes);
    make.lastRunAt = instant(lastRunAt);
    make.nextRunAt = instant(nextRunAt);
    make.leaseDevice = leaseDevice;
    make.leaseUntil = instant(leaseUntil);
    make.createdByUid = createdBy;
    make.updatedByUid = updatedBy;
    make.createdAt = instant(createdAt);
    make.updatedAt = instant(updatedAt);
    // The workspace and the user are passed on their own, not as part of make, and the clock goes
    // along to the constructor too.
    return ExtractionAgent(organisation, userUid, std::move(make), now);
}

ExtractionAgentsCompanion ExtractionAgentRow::toColumns() const
{
    ExtractionAgentsCompanion companion;
    rowfield::fill(extraction_agent_row::fieldsOf(*this), companion);
    return companion;
}

Json ExtractionAgentRow::toJson() const
{
    return rowfield::json(extraction_agent_row::fieldsOf(*this));
}

QString ExtractionAgentRow::toString() const
{
    return rowfield::text("ExtractionAgentRow", extraction_agent_row::fieldsOf(*this));
}

// Compares the field lists, so the id and the times count as well: the same settings before and
// after the backend assigns an id are not equal.
bool ExtractionAgentRow::operator==(const ExtractionAgentRow& other) const
{
    return rowfield::equal(extraction_agent_row::fieldsOf(*this), extraction_agent_row::fieldsOf(other));
}

// Must use the same field list as operator==, since equal rows have to give equal hashes.
std::size_t ExtractionAgentRow::hash() const
{
    return rowfield::hash(extraction_agent_row::fieldsOf(*this));
}

} // namespace pellum::extraction
