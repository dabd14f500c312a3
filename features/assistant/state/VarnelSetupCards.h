#pragma once

#include "features/assistant/state/AssistantTexts.h"
#include "features/autopilot/state/AutopilotChoices.h"
#include "services/collection/models/Collection.h"
#include "services/dorvik/varnel/models/VarnelSetup.h"

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace pellum::assistant {

//! \brief What the editable set-up cards show, as the set-up step and the plan's entries
//! draw them: the first set-up card (which collections keep updated, how their new
//! records go in, how far back the first read goes and what that comes to), one card per
//! collection for the parts asked for, and the cadence card.
//!
//! Every card is a map the QML draws as it stands; the choices carry the values the
//! set-up's edits take back ("value", and for menus the chip's "id").
class VarnelSetupCards
{
public:
    explicit VarnelSetupCards(AssistantTexts texts);

    //! The labels of the watch choices, over the same texts.
    const autopilot::AutopilotChoices& choices() const { return m_choices; }

    //! The collections of \a setup that read chats in their first read: those not taking
    //! their first records from another collection's records.
    static std::vector<collection::Collection> readers(const dorvik::varnel::VarnelSetup& setup);
    //! The past messages per chat of the first reader's watch; 0 without readers.
    static int firstCatchUp(const dorvik::varnel::VarnelSetup& setup);
    //! The chats the readers of \a setup read.
    static QSet<QString> firstReadRooms(const dorvik::varnel::VarnelSetup& setup);
    //! An open change step shows the cadence card: it covers keeping updated, a collection
    //! keeps updated and the cadence moved from the saved one.
    static bool showsCadence(const dorvik::varnel::VarnelSetupStep& step);

    //! The first set-up card: kind "first" and its sections in order, each with "kind"
    //! ("keep", "records", "farBack" or "fromRecords"), "label" and what it holds. \a counts
    //! are the readers' chats' message counts; none while unknown.
    QVariantMap firstCard(const dorvik::varnel::VarnelSetup& setup,
                          const std::optional<std::map<QString, std::int64_t>>& counts) const;
    //! The card of \a collection for \a parts: kind "collection", its name, keep flag and
    //! note, and one section per part that has choices. \a picked are the watch's picked
    //! or excluded chats as loaded ({id, name}).
    QVariantMap collectionCard(const dorvik::varnel::VarnelSetup& setup, const std::vector<dorvik::varnel::VarnelSetupPart>& parts,
                               const collection::Collection& collection, bool framed, const QVariantList& picked) const;
    //! The cadence card: kind "cadence", the question, one pill per cadence (its hours as
    //! "value") and the caution.
    QVariantMap cadenceCard(const dorvik::varnel::VarnelSetup& setup) const;
    //! The open step's cards in order: the first set-up card, or each collection's framed
    //! card, the cadence card while the change moves it and the caution of keeping updated
    //! (kind "caution").
    QVariantList openCards(const dorvik::varnel::VarnelSetupStep& step,
                           const std::optional<std::map<QString, std::int64_t>>& counts,
                           const std::function<QVariantList(const QString& uid)>& picked) const;

private:
    QString t(const char* key, const QStringList& args = {}) const;
    QString p(const char* key, int count) const;
    QVariantMap menuChip(const char* id, const char* icon, const QString& label, QVariantList items) const;
    QVariantMap chatsSection(const dorvik::varnel::VarnelSetup& setup, const collection::Collection& collection,
                             bool framed, const QVariantList& picked) const;
    QVariantMap readingSection(const dorvik::varnel::VarnelSetup& setup, const collection::Collection& collection) const;

    AssistantTexts m_texts;
    autopilot::AutopilotChoices m_choices;
};

} // namespace pellum::assistant
