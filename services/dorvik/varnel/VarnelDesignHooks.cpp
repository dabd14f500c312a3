// What the collection design reaches of the controller's own state.
#include "services/dorvik/varnel/VarnelController.h"

#include <QtCore/QPointer>

namespace pellum::dorvik::varnel {

// The text is stored before notify, so whoever reads it in response sees the new line; passing
// none clears it.
void VarnelController::showProgress(std::optional<QString> text)
{
    m_run.progressText = std::move(text);
    notify();
}

// Builds the callbacks through which the design helper reaches this controller. Each one captures
// a QPointer, which turns null once the controller is destroyed, so a late call gets an empty
// answer or does nothing.
VarnelDesignLinks VarnelController::designLinks()
{
    QPointer<VarnelController> self(this);
    VarnelDesignLinks links;
    links.conversation = [self] { return self ? self->conversation() : nullptr; };
    links.run = [self] { return self ? self->m_run.run : nullptr; };
    links.progressText = [self] { return self ? self->m_run.progressText : std::nullopt; };
    links.showProgress = [self](std::optional<QString> text) {
        if (self)
            self->showProgress(std::move(text));
    };
    // With the controller gone no card is made, yet the tool call still gets the waiting text as
    // its answer.
    links.ask = [self](const std::string& toolCallId, VarnelQuestionPtr question, const ConversationPtr& conversation) {
        return self ? self->ask(toolCallId, std::move(question), conversation) : std::string(kVarnelWaitingText);
    };
    links.exchangesOf = [self](const std::string& toolCallId) {
        return self ? self->exchangesOf(toolCallId) : std::vector<VarnelExchange>{};
    };
    links.planSetup = [self](const QString& planId) { return self ? self->planSetup(planId) : nullptr; };
    links.setPlanSetup = [self](const QString& planId, VarnelSetupPtr setup) {
        if (self)
            self->setPlanSetup(planId, std::move(setup));
    };
    links.offersSetup = [self] { return self && self->offersSetup(); };
    links.noteInspected = [self](const QString& collectionUid) {
        if (self)
            self->noteInspected(collectionUid);
    };
    links.contextRooms = [self] { return self ? self->reactions().contextRooms() : std::vector<chat::ChatRoom>{}; };
    links.heard = [self] { return self ? self->m_conv.heardQuestions : std::vector<VarnelHeardQuestion>{}; };
    // Removes every parked question the predicate accepts, which may be none or several, and keeps
    // the rest in order.
    links.dropHeard = [self](const std::function<bool(const VarnelHeardQuestion&)>& which) {
        if (self)
            std::erase_if(self->m_conv.heardQuestions, which);
    };
    // Unlike the callbacks, these three are copied once, here: the members must be set before this
    // runs, as a later change to them does not reach links already handed out.
    links.readPath = m_readPath;
    links.edits = m_edits;
    links.setupFlow = m_setupFlow;
    return links;
}

void VarnelController::noteInspected(const QString& collectionUid)
{
    m_conv.inspectedCollections.insert(collectionUid);
}

} // namespace pellum::dorvik::varnel
