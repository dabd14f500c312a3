#pragma once

#include "core/async/Future.h"
#include "services/dorvik/models/DorvikLlmConversation.h"
#include "services/dorvik/models/DorvikLlmTool.h"
#include "services/dorvik/varnel/VarnelCollectionPorts.h"
#include "services/extraction/models/ExtractionRefillTarget.h"
#include "services/extraction/runner/ExtractionFill.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pellum::dorvik::varnel {

//! \brief What the refills reach of the controller and its neighbours.
struct VarnelRefillsPorts
{
    //! `types`, `refillTarget` and `startRefill` are required.
    VarnelCollectionPorts collections;
    //! The conversation a refill reports to: the one a turn runs in, else the current one;
    //! none without one. Required.
    std::function<ConversationPtr()> conversation;
    //! Once the refill waiting in the queue gets its turn, tells the conversation what
    //! came of it; \a filling names its fields. Required.
    std::function<void(ConversationPtr conversation, std::vector<collection::Collection> collections,
                       Future<extraction::ExtractionFillStart> queued, QString filling)>
        noteQueued;
    //! The collections' names for the model ("none" without any). Required.
    std::function<QString()> collectionNamesLine;
    //! The text of a key of the text table. Unset: the key.
    std::function<QString(const QString& key)> text;
};

//! \brief Fills of columns on records a collection already has, from the messages each
//! record came from: the fill_records tool, and the start that the fill offer and the
//! field page use too. Part of its controller; everything runs on the UI thread.
class VarnelRefills final : public QObject
{
    Q_OBJECT

public:
    //! Throws ArgumentError when a required port is unset.
    explicit VarnelRefills(VarnelRefillsPorts ports, QObject* parent = nullptr);

    //! The fill_records tool.
    DorvikLlmTool fillRecordsTool();

    //! Starts a refill of \a target for the conversation of `conversation`: what the fill
    //! queue answered (nothing started when the collection is gone). A refill that waits
    //! behind another read tells the conversation when its turn came and nothing needed
    //! filling. Raises extraction::ExtractionStartException when the server cannot be
    //! reached.
    Future<extraction::ExtractionFillStart> startRefill(extraction::ExtractionRefillTarget target,
                                                        std::optional<QString> instructions = std::nullopt);
    //! startRefill, answered as the text for the model.
    Future<std::string> fillRecords(extraction::ExtractionRefillTarget target, std::optional<QString> instructions);

    //! The refill target of the fill_records \a arguments, or ToolValidationException with
    //! every problem: an unknown collection, unknown fields and person fields.
    Future<extraction::ExtractionRefillTarget> targetOf(std::optional<Json> arguments);

private:
    //! One call of fill_records: the target checked, the preview shown, the refill started.
    Future<ToolAnswer> callFillRecords(std::optional<Json> arguments, ToolPreviewCallback preview);

    VarnelRefillsPorts m_ports;
};

} // namespace pellum::dorvik::varnel
