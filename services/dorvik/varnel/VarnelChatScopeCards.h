#pragma once

#include "core/async/Future.h"
#include "services/collection/data/repository/NotifiedValue.h"
#include "services/dorvik/varnel/models/VarnelChatScope.h"
#include "services/dorvik/varnel/models/VarnelQuestion.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pellum::dorvik::varnel {

//! \brief The state of one from-when card: the choice the card changes and listens to,
//! the model's suggestion it opened with (shown as recommended), the model's note, and
//! the count of what a choice would read.
class VarnelScopeAsk
{
public:
    using Estimate = std::function<Future<VarnelScopeSize>(VarnelChatScopeSelection selection)>;

    VarnelScopeAsk(std::optional<QString> note, Estimate estimate, VarnelChatScopeSelection selection);

    collection::NotifiedValue<VarnelChatScopeSelection>& selection() { return m_selection; }
    const VarnelChatScopeSelection& current() const { return m_selection.value(); }
    const VarnelChatScopeSelection& initial() const { return m_initial; }
    const std::optional<QString>& note() const { return m_note; }
    //! Counts what \a selection would read.
    Future<VarnelScopeSize> estimate(VarnelChatScopeSelection selection) const { return m_estimate(std::move(selection)); }

private:
    std::optional<QString> m_note;
    Estimate m_estimate;
    VarnelChatScopeSelection m_initial;
    collection::NotifiedValue<VarnelChatScopeSelection> m_selection;
};

//! \brief What the two cards of the chat scope question read: the texts, the chat store
//! for the estimate and the answer, and the collections asked about.
struct VarnelScopeCardInputs
{
    VarnelScopeTexts texts;
    VarnelScopeReads reads;
    //! The collections' names (titles, the answer) and uids (the estimate), in order.
    QStringList collectionNames;
    QStringList collectionUids;
};

//! Step chips: the current index and the labels.
using VarnelScopeProgress = std::optional<std::pair<int, std::vector<QString>>>;

//! What the model reads when the user closed either card.
QString varnelScopeClosedText();

//! The which-chats card: all, groups or one-to-one chats (the suggested one recommended),
//! or chats the user picks. Its choice hands over to \a next's from-when card.
VarnelQuestionPtr varnelScopeChatsQuestion(const VarnelScopeCardInputs& inputs,
                                           std::function<VarnelQuestionPtr(VarnelChatScopeSelection)> next,
                                           VarnelScopeProgress progress, std::optional<VarnelChatSelect> suggested);

//! The from-when card over \a ask: confirming answers the model with the choice, its
//! size and the read_chats arguments to use.
VarnelQuestionPtr varnelScopeQuestion(VarnelScopeCardInputs inputs, std::shared_ptr<VarnelScopeAsk> ask,
                                      VarnelScopeProgress progress = std::nullopt);

} // namespace pellum::dorvik::varnel
