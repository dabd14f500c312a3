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
    DesignSetupState(VarnelDesigner& designer, VarnelDesignPtr design,
                     std::function<std::vector<collection::Collection>()> existing)
        : m_designer(&designer), m_design(std::move(design)), m_existing(std::move(existing))
    {
    }

    std::vector<collection::Collection> createdCollections() const override { return m_design->createdCollections; }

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
        const QStringList allowed = allowedRooms();
        const std::vector<collection::Collection> existing = m_existing ? m_existing() : std::vector<collection::Collection>{};
        std::map<QString, VarnelSetupPreset> out;
        for (const collection::Collection& made : m_design->createdCollections) {
            const auto preset = m_design->presets.find(made.uid());
            if (preset == m_design->presets.end())
                continue;
            std::optional<collection::Collection> origin;
            const Json& setup = preset->second;
            if (setup.is_object() && setup.contains("from_records_of") && setup["from_records_of"].is_string()) {
                const QString from = QString::fromStdString(setup["from_records_of"].get<std::string>()).trimmed();
                for (const collection::Collection& c : existing) {
                    if (!from.isEmpty() && c.name().compare(from, Qt::CaseInsensitive) == 0) {
                        origin = c;
                        break;
                    }
                }
            }
            out[made.uid()] = varnelSetupPreset(setup, std::move(origin), allowed);
        }
        return out;
    }

    QStringList allowedRooms() const override
    {
        QStringList out;
        if (m_design->research) {
            for (const QString& room : m_design->research->allowedRooms())
                out << room;
        }
        return out;
    }

    VarnelSetupPtr setup() const override { return m_design->setup; }
    void setSetup(VarnelSetupPtr setup) override { m_design->setup = std::move(setup); }
    const VarnelSetupResearch* research() const override { return m_design->research.get(); }

    Future<VarnelNext> backToPlan(QString text, VarnelQuestionPtr card, VarnelMoveOperation showAgain) override
    {
        if (!m_designer)
            return Future<VarnelNext>::ready(VarnelDone{"The assistant is gone.", {}});
        return m_designer->designWords(m_design, std::move(text), std::move(showAgain), std::move(card));
    }

private:
    QPointer<VarnelDesigner> m_designer;
    VarnelDesignPtr m_design;
    std::function<std::vector<collection::Collection>()> m_existing;
};

} // namespace varnel_design_setup

Future<std::optional<VarnelNext>> VarnelDesigner::setupOfDesign(VarnelDesignPtr design, QString lead)
{
    auto state = std::make_shared<varnel_design_setup::DesignSetupState>(*this, std::move(design), m_ports.collections);
    return m_controller.setupAfterDesign(std::move(state), std::move(lead));
}

} // namespace pellum::dorvik::varnel
