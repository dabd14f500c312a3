// The hand-over from a created plan to setting up how its collections read chats: the
// design as the set-up flow reads and writes it.
#include "services/dorvik/varnel/VarnelDesign.h"

#include "core/async/Guarded.h"
#include "services/dorvik/varnel/VarnelController.h"

#include <QtCore/QPointer>

namespace pellum::dorvik::varnel {

namespace varnel_design_setup {

//! \brief One design as the set-up flow sees it: the collections it created, the texts and
//! presets its plan gave them, the chats it was limited to and the set-up shown so far.
class DesignSetupState final : public VarnelSetupDesign
{
public:
    // Keeps the callback itself, not its result, so the list of collections is read afresh
    // whenever presets are asked for. The callback may be unset.
    DesignSetupState(VarnelDesigner& designer, VarnelDesignPtr design,
                     std::function<std::vector<collection::Collection>()> existing)
        : m_designer(&designer), m_design(std::move(design)), m_existing(std::move(existing))
    {
    }

    std::vector<collection::Collection> createdCollections() const override { return m_design->createdCollections; }

    // A part appears in the result only when its text has something left after trimming, so a
    // missing key tells the caller there is no intro. With "  Read them all " under `first_read`
    // and blanks under `keep_updated`, the map holds one entry, `chats` with "Read them all".
    std::map<VarnelSetupPart, QString> intros() const override
    {
        std::map<VarnelSetupPart, QString> out;
        const std::pair<const char*, VarnelSetupPart> keys[] = {{"first_read", VarnelSetupPart::chats},
                                                                {"keep_updated", VarnelSetupPart::keeping}};
        for (const auto& [key, part] : keys) {
            const auto found = m_design->intros.find(QString::fromLatin1(key));
            if (found != m_design->intros.end() && !found->second.trimmed().isEmpty())
                out[part] = found->second.trimmed();
        }
        return out;
    }

    std::map<QString, VarnelSetupPreset> presets() const override
    {
        // Presets are looked up by uid, so a created collection gets one only if its uid is the
        // key the plan stored the preset under.
        std::vector<QString> uids;
        for (const collection::Collection& made : m_design->createdCollections)
            uids.push_back(made.uid());
        return varnelPresetsOf(*m_design, uids, m_existing ? m_existing() : std::vector<collection::Collection>{});
    }

    QStringList allowedRooms() const override
    {
        // An empty list has two readings here: there was no research, or the research lists no
        // rooms.
        QStringList out;
        if (m_design->research) {
            for (const QString& room : m_design->research->allowedRooms())
                out << room;
        }
        return out;
    }

    VarnelSetupPtr setup() const override { return m_design->setup; }
    // Writes through to the shared design, so any other state object over the same design sees the
    // new set-up too.
    void setSetup(VarnelSetupPtr setup) override { m_design->setup = std::move(setup); }
    const VarnelSetupResearch* research() const override { return m_design->research.get(); }

    // Sends the user's words back to the designer on the same design. `designWords` takes
    // `showAgain` before `card`, the other way round from this signature.
    Future<VarnelNext> backToPlan(QString text, VarnelQuestionPtr card, VarnelMoveOperation showAgain) override
    {
        // The set-up flow holds this object by shared pointer and can outlast the designer; the
        // QPointer is null by then, and the answer is a finished future.
        if (!m_designer)
            return Future<VarnelNext>::ready(VarnelDone{"The assistant is gone.", {}});
        return m_designer->designWords(m_design, std::move(text), std::move(showAgain), std::move(card));
    }

private:
    // Not owned, unlike the design, which this object keeps alive.
    QPointer<VarnelDesigner> m_designer;
    VarnelDesignPtr m_design;
    std::function<std::vector<collection::Collection>()> m_existing;
};

} // namespace varnel_design_setup

// Uids without a preset in the design are left out of the result, so its size can be smaller than
// that of `uids`.
std::map<QString, VarnelSetupPreset> varnelPresetsOf(const VarnelDesign& design, const std::vector<QString>& uids,
                                                     const std::vector<collection::Collection>& existing)
{
    QStringList allowed;
    if (design.research) {
        for (const QString& room : design.research->allowedRooms())
            allowed << room;
    }
    std::map<QString, VarnelSetupPreset> out;
    for (const QString& uid : uids) {
        const auto preset = design.presets.find(uid);
        if (preset == design.presets.end())
            continue;
        // Stays empty when the preset names no source collection or names one that is not in
        // `existing`; the preset is built either way.
        std::optional<collection::Collection> origin;
        const Json& setup = preset->second;
        if (setup.is_object() && setup.contains("from_records_of") && setup["from_records_of"].is_string()) {
            const QString from = QString::fromStdString(setup["from_records_of"].get<std::string>()).trimmed();
            for (const collection::Collection& c : existing) {
                // The first match wins, ignoring case. The check for an empty name keeps a blank
                // `from_records_of` from matching a collection without a name.
                if (!from.isEmpty() && c.name().compare(from, Qt::CaseInsensitive) == 0) {
                    origin = c;
                    break;
                }
            }
        }
        out[uid] = varnelSetupPreset(setup, std::move(origin), allowed);
    }
    return out;
}

Future<std::optional<VarnelNext>> VarnelDesigner::setupOfDesign(VarnelDesignPtr design, QString lead,
                                                                  VarnelSetupPtr planCard)
{
    // Shared, because the flow takes it over and goes on using it after this call has returned.
    auto state = std::make_shared<varnel_design_setup::DesignSetupState>(*this, std::move(design), m_ports.collections);
    return m_links.setupFlow->setupAfterDesign(std::move(state), std::move(lead), std::move(planCard));
}

// Prepares the set-up of a plan whose collections are not created yet. Both pointers come by
// value, so the coroutine frame keeps design and plan alive across the wait.
Future<void> VarnelDesigner::showPlanSetup(VarnelDesignPtr design, CollectionPlanPtr plan)
{
    if (!m_links.offersSetup())
        co_return;
    // Three views of the same plan: the collections to show, their uids in plan order for the
    // preset lookup, and the uids as a set for the flow.
    std::vector<collection::Collection> planned;
    std::vector<QString> uids;
    QSet<QString> fresh;
    const QString workspace = m_ports.workspaceUid();
    for (const PlannedCollection& one : plan->collections) {
        planned.push_back(one.toCollection(std::nullopt, workspace));
        uids.push_back(one.uid);
        fresh.insert(one.uid);
    }
    const std::vector<collection::Collection> existing = m_ports.collections ? m_ports.collections() : std::vector<collection::Collection>{};
    // Used only for its intros and rooms. Its `presets()` goes by the created collections, so the
    // planned uids are passed to `varnelPresetsOf` directly.
    varnel_design_setup::DesignSetupState state(*this, design, m_ports.collections);
    Future<VarnelSetupPtr> making = m_links.setupFlow->fillSetup(std::move(planned), std::move(fresh), state.intros(),
                                                           varnelPresetsOf(*design, uids, existing), state.allowedRooms());
    VarnelSetupPtr setup = co_await async::guarded(this, making);
    // Stored under the plan's id only once the filling is done; until then the plan has no set-up
    // from this call.
    m_links.setPlanSetup(plan->id, std::move(setup));
}

} // namespace pellum::dorvik::varnel
