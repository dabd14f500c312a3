#pragma once

#include "features/assistant/AssistantTranscriptModel.h"
#include "features/assistant/state/AssistantTexts.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace pellum::dorvik::varnel {
class VarnelSetupStep;
} // namespace pellum::dorvik::varnel

namespace pellum::assistant {

//! \brief The set-up steps of the transcript: while a step is open, its content (the
//! heading, each collection's choices, the caution of keeping updated); once it is
//! closed, one summary line that opens to its details and the rounds the user wrote;
//! nothing once a later version settled it.
//!
//! Each step met gets a serial number for the life of this state, so its expansion key
//! ("setup:" and the number) never changes with a rebuild and two steps never share
//! one. A change of a shown step or of its set-up asks for one rebuild, however many
//! changes come before it runs.
class AssistantSetupStepsState : public QObject
{
    Q_OBJECT

public:
    //! Every port is required.
    struct Ports
    {
        std::function<bool(const QString& itemId)> isExpanded;
        //! Reads the conversation again.
        std::function<void()> rebuild;
        AssistantTexts texts;
    };

    explicit AssistantSetupStepsState(Ports ports, QObject* parent = nullptr);

    //! The row of \a step: kind "setup", its expansion key as item id and its state "open",
    //! "locked" or "folded"; none when a later version settled it. The row carries no
    //! reply: the transcript renders that.
    std::optional<AssistantRow> rowOf(const std::shared_ptr<dorvik::varnel::VarnelSetupStep>& step);

    //! The expansion key of \a step.
    QString keyOf(const std::shared_ptr<dorvik::varnel::VarnelSetupStep>& step);

private:
    void watch(const std::shared_ptr<dorvik::varnel::VarnelSetupStep>& step);
    void changedLater();

    Ports m_ports;
    std::map<std::weak_ptr<dorvik::varnel::VarnelSetupStep>, quint64,
             std::owner_less<std::weak_ptr<dorvik::varnel::VarnelSetupStep>>>
        m_serials;
    quint64 m_next = 1;
    bool m_rebuildAsked = false;
};

} // namespace pellum::assistant
