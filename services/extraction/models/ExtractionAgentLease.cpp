/*
 * Writes the held lease to text and reads it back, and reads the backend's claim and renewal
 * answers. Saved text that cannot be used gives no lease, a malformed claim throws, and a
 * malformed renewal flag counts as false.
 */
#include "services/extraction/models/ExtractionAgentLease.h"

#include "core/errors/Errors.h"
#include "services/extraction/models/JsonFields_p.h"

namespace pellum::extraction {

QString ExtractionAgentLease::toJsonString() const
{
    Json out = Json::object();
    out["org"] = org.toStdString();
    out["token"] = token.toStdString();
    out["run"] = jsonfield::textValue(run);
    return QString::fromStdString(out.dump());
}

std::optional<ExtractionAgentLease> ExtractionAgentLease::tryParse(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    // The `false` turns parse exceptions off; malformed text comes back as a discarded value,
    // tested next.
    const Json json = Json::parse(text->toStdString(), nullptr, false);
    if (json.is_discarded() || !json.is_object())
        return std::nullopt;
    const auto org = json.find("org");
    const auto token = json.find("token");
    if (org == json.end() || !org->is_string() || token == json.end() || !token->is_string())
        return std::nullopt;
    ExtractionAgentLease lease;
    lease.org = QString::fromStdString(org->get<std::string>());
    lease.token = QString::fromStdString(token->get<std::string>());
    // An absent `run` and a null one both mean no run, but a number, say, rejects the whole lease.
    if (const auto run = json.find("run"); run != json.end() && !run->is_null()) {
        if (!run->is_string())
            return std::nullopt;
        lease.run = QString::fromStdString(run->get<std::string>());
    }
    return lease;
}

ExtractionAgentClaim ExtractionAgentClaim::fromJson(const Json& answer)
{
    ExtractionAgentClaim claim;
    if (answer.is_null())
        return claim;
    if (!answer.is_object())
        throw FormatError("The answer of an agent claim must be a JSON object");
    // A missing reason ends as `noAgent`, just as an unknown one does.
    claim.reason = claimReasonFromValue(jsonfield::optionalText(answer, "reason").value_or(QString()));
    claim.leaseDevice = jsonfield::optionalText(answer, "lease_device");
    claim.runUid = jsonfield::optionalText(answer, "run_uid");
    return claim;
}

ExtractionAgentRenewal ExtractionAgentRenewal::fromJson(const Json& answer)
{
    const auto flag = [&answer](const char* key) {
        const Json* v = jsonfield::find(answer, key);
        // The type is tested before `get<bool>()`, which throws on a non-boolean; 1 or "true"
        // therefore gives false.
        return v && v->is_boolean() && v->get<bool>();
    };
    return {flag("ok"), flag("handoff_requested")};
}

} // namespace pellum::extraction
