#pragma once

#include "features/assistant/AssistantTranscriptModel.h"
#include "features/assistant/state/AssistantTexts.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace pellum::dorvik {
class DorvikLlmMessage;
class DorvikLlmToolCall;
} // namespace pellum::dorvik

namespace pellum::collection {
class SchemaField;
} // namespace pellum::collection

namespace pellum::dorvik::varnel {
class CollectionEdit;
class CollectionPlan;
class VarnelSetup;
} // namespace pellum::dorvik::varnel

namespace pellum::assistant {

//! \brief The transcript's cards of proposed collections and changes: a plan's card (how
//! many collections, its state, each planned collection with its rule, fields and set-up
//! step) followed by the cards of its changes of existing collections, and the card of each
//! change an update of a collection proposed, which the user opens and folds.
class AssistantPlanCardsState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Given by the assistant host")

public:
    //! Every port is required.
    struct Ports
    {
        //! The conversation's messages; empty without one.
        std::function<std::vector<std::shared_ptr<dorvik::DorvikLlmMessage>>()> messages;
        //! Whether the card of \a edit is open (\a ofPlan: a change under a plan's card).
        std::function<bool(const dorvik::varnel::CollectionEdit& edit, bool ofPlan)> isEditExpanded;
        //! Opens or folds the card of \a edit (\a ofPlan as for isEditExpanded).
        std::function<void(const dorvik::varnel::CollectionEdit& edit, bool ofPlan)> toggleEdit;
        //! Whether planned collection \a uid's entry on plan \a planId's card is open: the
        //! user's last toggle, else whether it is the last plan shown (\a latest).
        std::function<bool(const QString& planId, const QString& uid, bool latest)> isEntryExpanded;
        std::function<void(const QString& planId, const QString& uid, bool latest)> toggleEntry;
        //! The set-up of plan \a planId; null without one.
        std::function<std::shared_ptr<dorvik::varnel::VarnelSetup>(const QString& planId)> planSetup;
        //! The set-up of planned collection \a uid on \a plan's card, from the plan's \a setup.
        std::function<QVariantMap(const dorvik::varnel::CollectionPlan& plan, const QString& uid,
                                  const std::shared_ptr<dorvik::varnel::VarnelSetup>& setup)>
            setupEntry;
        //! Whether the old text under key \a key ("old:" and the change's id, then ":" and a
        //! field's uid for a field's description) shows.
        std::function<bool(const QString& key)> isExpanded;
        std::function<void(const QString& key)> toggleExpanded;
        //! The present name of the loaded collection \a uid. Unset, or none: the name the
        //! change gives.
        std::function<std::optional<QString>(const QString& uid)> collectionName;
        AssistantTexts texts;
    };

    explicit AssistantPlanCardsState(Ports ports, QObject* parent = nullptr);

    //! The card of \a plan, then the cards of its changes of existing collections. Each
    //! planned collection is a numbered entry (kind "entry") whose rule, fields and set-up
    //! follow only while it is open; those of the last plan shown (\a latest) open until
    //! the user folds them.
    std::vector<AssistantRow> planRows(const dorvik::varnel::CollectionPlan& plan, bool latest) const;
    //! The cards of the changes an update of a collection (\a call) proposed, each applied
    //! one followed by the card of the collection it changed ("created": its present name,
    //! else the change's new name or name, its uid the item id); none for any other call.
    std::vector<AssistantRow> editRows(const dorvik::DorvikLlmToolCall& call) const;

    //! Opens or folds the card of the proposed change \a editId.
    Q_INVOKABLE void toggleEdit(const QString& editId);
    //! Shows or hides the old text under \a key, as a change's new text names it.
    Q_INVOKABLE void toggleOld(const QString& key);
    //! Opens or folds planned collection \a uid's entry on plan \a planId's card (\a latest
    //! as the entry's row says).
    Q_INVOKABLE void toggleEntry(const QString& planId, const QString& uid, bool latest);

private:
    AssistantRow editRow(const dorvik::varnel::CollectionEdit& edit, bool expanded) const;
    //! A field's row: kind "field", its kind's icon and label, description, tags (primary,
    //! unique, its settings) and option chips.
    QVariantMap fieldRow(const collection::SchemaField& field, bool primary) const;
    QStringList configTags(const collection::SchemaField& field) const;
    //! Kind "newText": \a text, and the old text with its toggle when it really changed.
    QVariantMap newText(const QString& text, const QString& old, const QString& key) const;

    Ports m_ports;
    //! The changes under the plans' cards drawn last, by id: a plan keeps its changes in its
    //! proposal, not in a tool call's results.
    mutable std::map<QString, std::shared_ptr<dorvik::varnel::CollectionEdit>> m_planEdits;
};

} // namespace pellum::assistant
