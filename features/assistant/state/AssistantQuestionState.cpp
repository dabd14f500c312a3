/*
 * Turns the waiting question and the draft of its answer into the maps a card, an input hint and a
 * chat picker are drawn from, and turns the user's input into changes of that draft or into a
 * reply. Input methods fetch the question afresh through its port, check it and the index, change
 * the draft and call refresh, which rebuilds the maps and emits changed. Replies leave through
 * send, and while one is on its way the input methods that would alter the answer do nothing.
 * Options that pick chats detour through the picker, which ends in a reply or in the draft.
 */
#include "features/assistant/state/AssistantQuestionState.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "services/dorvik/varnel/VarnelChatScopeCards.h"

#include <QtCore/QLocale>
#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <algorithm>
#include <array>
#include <variant>

namespace pellum::assistant {

AssistantQuestionState::AssistantQuestionState(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    // Only these three ports are demanded here. The chats port may be unset, and openPicker copes
    // with that.
    requirePorts("AssistantQuestionState", {{"question", bool(m_ports.question)},
                                            {"answer", bool(m_ports.answer)},
                                            {"run", bool(m_ports.run)}});
}

void AssistantQuestionState::send(dorvik::varnel::VarnelReply reply, const char* what, int pressed)
{
    // Recorded before the answer starts, and before the reply is moved from on the next line,
    // since the skip test still needs to look into it. The closing refresh then draws the card in
    // its sending state.
    m_sending = Sending{m_ports.question(), std::holds_alternative<dorvik::varnel::VarnelSkipped>(reply), pressed};
    m_ports.run(m_ports.answer(std::move(reply)), what);
    refresh();
}

void AssistantQuestionState::chooseSpan(int index)
{
    using namespace dorvik::varnel;
    // The order must match the first three rows that scopeCard lists, because the index is a row
    // number: 1 means last7Days. The fourth row, since, needs a day and so goes through
    // chooseSince; index 3 is refused here.
    static constexpr std::array<VarnelSpan, 3> kRows{VarnelSpan::onlyNew, VarnelSpan::last7Days, VarnelSpan::last30Days};
    VarnelQuestion* question = m_ports.question();
    if (!question || !question->scopeAsk || sendingNow() || index < 0 || index >= int(kRows.size()))
        return;
    VarnelScopeAsk& ask = *question->scopeAsk;
    ask.selection().replaceIfChanged(ask.current().copyWith(kRows[static_cast<std::size_t>(index)]));
    refresh();
}

void AssistantQuestionState::chooseSince(const QDate& day)
{
    using namespace dorvik::varnel;
    VarnelQuestion* question = m_ports.question();
    // An invalid date is dropped, so the selection keeps the span and day it had.
    if (!question || !question->scopeAsk || sendingNow() || !day.isValid())
        return;
    VarnelScopeAsk& ask = *question->scopeAsk;
    ask.selection().replaceIfChanged(ask.current().copyWith(VarnelSpan::since, day));
    refresh();
}

// Adds the scope part to a card that refresh is building. It also starts the message count when
// the selection calls for one, so drawing the card can set off asynchronous work that ends in
// another refresh.
void AssistantQuestionState::scopeCard(QVariantMap& card, const std::shared_ptr<dorvik::varnel::VarnelScopeAsk>& ask)
{
    using namespace dorvik::varnel;
    const auto text = [this](const char* key) { return m_ports.texts.t(QString::fromLatin1(key)); };
    const auto plural = [this](const char* key, qint64 count) { return m_ports.texts.p(QString::fromLatin1(key), count); };
    const VarnelChatScopeSelection& selection = ask->current();
    const QLocale locale;
    const QDate today = QDate::currentDate();

    card[QStringLiteral("note")] = ask->note().value_or(QString());
    QString sinceLabel = text("varnel.chat_scope.since");
    // The chosen day shows only while since is the chosen span; it is kept for the next time.
    if (selection.span == VarnelSpan::since && selection.since)
        sinceLabel = text("varnel.chat_scope.since_date").replace(QStringLiteral("{}"), locale.toString(*selection.since, QStringLiteral("MMM d")));
    const std::array<std::pair<VarnelSpan, QString>, 4> rows{{
        {VarnelSpan::onlyNew, text("varnel.chat_scope.only_new")},
        {VarnelSpan::last7Days, text("varnel.chat_scope.last_7_days")},
        {VarnelSpan::last30Days, text("varnel.chat_scope.last_30_days")},
        {VarnelSpan::since, sinceLabel},
    }};
    QVariantList spans;
    // The recommended mark follows the ask's initial span and the selected mark the current one,
    // so the two can sit on different rows.
    for (const auto& [span, label] : rows)
        spans.append(QVariantMap{{QStringLiteral("label"), label},
                                 {QStringLiteral("selected"), selection.span == span},
                                 {QStringLiteral("recommended"), ask->initial().span == span}});
    card[QStringLiteral("spans")] = spans;
    // The date picker: from 1 January 2000 to today, opening on the chosen day or a week back.
    card[QStringLiteral("sinceDay")] = selection.since.value_or(today.addDays(-7));
    card[QStringLiteral("earliestDay")] = QDate(2000, 1, 1);
    card[QStringLiteral("latestDay")] = today;

    const bool complete = selection.isComplete();
    // While a complete selection is being sent, confirming is off but the estimate stays visible.
    card[QStringLiteral("canConfirm")] = complete && !sendingNow();
    card[QStringLiteral("showEstimate")] = complete;
    // The stored count is left as it is here. If the user returns to the selection it was made
    // for, the test below finds it unchanged and reuses it without counting again.
    if (!complete) {
        card[QStringLiteral("estimate")] = QString();
        return;
    }
    // refresh comes through here for every redraw, so a count starts only when the ask or the
    // selection differs from the one last counted. A finished or failed count is thus kept until
    // one of them changes.
    if (m_scopeCount.ask != ask.get() || m_scopeCount.selection != selection) {
        // A new count for each change; only the latest one started is shown.
        const int generation = ++m_scopeCount.generation;
        m_scopeCount.ask = ask.get();
        m_scopeCount.selection = selection;
        m_scopeCount.counting = true;
        m_scopeCount.size.reset();
        // The key, the counting flag and the emptied size are set before this call, so a redraw
        // that happens meanwhile shows the counting text and starts no second count.
        Future<VarnelScopeSize> counting = ask->estimate(selection);
        QPointer<AssistantQuestionState> self(this);
        counting.onComplete([self, counting, generation] {
            // Drops results that come too late. If the user goes from 7 to 30 days, generation 1
            // may finish after generation 2 has started; 1 no longer matches, so its size cannot
            // appear beside the 30 day selection. The QPointer covers an object destroyed in the
            // meantime.
            if (!self || self->m_scopeCount.generation != generation)
                return;
            self->m_scopeCount.counting = false;
            if (counting.hasError())
                qWarning().noquote() << "AssistantHost: counting the chat scope failed:" << QString::fromStdString(errorText(counting.error()));
            else
                self->m_scopeCount.size = counting.result();
            // Queued because this code sits under refresh: were the callback to run at once, a
            // direct call would start a second refresh while the outer one is still filling its
            // card.
            QMetaObject::invokeMethod(self, [self] { if (self) self->refresh(); }, Qt::QueuedConnection);
        });
    }
    if (m_scopeCount.counting) {
        card[QStringLiteral("estimate")] = text("varnel.chat_scope.size_counting");
    } else if (m_scopeCount.size && m_scopeCount.size->messages > 0) {
        const VarnelScopeSize size = *m_scopeCount.size;
        const QString messages = plural("varnel.chat_scope.message_count", size.messages)
                                     .replace(QStringLiteral("{}"), locale.toString(qint64(size.messages)));
        const QString chats = plural("varnel.chat_scope.picked", size.chats).replace(QStringLiteral("{}"), QString::number(size.chats));
        card[QStringLiteral("estimate")] = text("varnel.chat_scope.size")
                                               .replace(QStringLiteral("{messages}"), messages)
                                               .replace(QStringLiteral("{chats}"), chats);
    } else {
        card[QStringLiteral("estimate")] = text("varnel.chat_scope.size_none");
    }
}

// Answers the question at once with the option at the index, unlike choose, which only marks it.
// An index outside the options is ignored.
void AssistantQuestionState::pick(int index)
{
    using namespace dorvik::varnel;
    VarnelQuestion* question = m_ports.question();
    if (!question || sendingNow() || index < 0 || index >= static_cast<int>(question->options.size()))
        return;
    // Nothing is sent yet: the option alone is no answer without its chats. finishPicker sends
    // them, and cancelling leaves the question waiting.
    if (question->options[static_cast<std::size_t>(index)].picksChats)
        return openPicker(index, false); // the picker sends the picked chats
    // A decision's pressed row spins; the scope and choice cards spin their primary pill.
    const bool decision = question->asks.empty() && !question->scopeAsk && question->isDecision();
    // Pressing row 2 of a decision passes 2, so refresh reports that row as pressed. On other
    // cards -1 says that no row was pressed.
    send(VarnelPicked{index}, "AssistantHost: answer failed:", decision ? index : -1);
}

void AssistantQuestionState::choose(int index)
{
    dorvik::varnel::VarnelQuestion* question = m_ports.question();
    if (!question || sendingNow() || index < 0 || index >= static_cast<int>(question->options.size()))
        return;
    // Only the draft changes, so the user can still switch to another option before anything is
    // sent.
    question->draft().choice = index;
    refresh();
}

void AssistantQuestionState::skip()
{
    if (!m_ports.question() || sendingNow())
        return;
    send(dorvik::varnel::VarnelSkipped{}, "AssistantHost: skip failed:");
}

// Gives the question only if its current ask may be edited, else null. tick, setOwnAnswer and
// finishPicker rely on it, and index the draft and the asks by current without a check of their
// own.
dorvik::varnel::VarnelQuestion* AssistantQuestionState::questionShowingAnAsk()
{
    dorvik::varnel::VarnelQuestion* question = m_ports.question();
    // Nothing on the card changes while its answer is on its way.
    if (!question || question->asks.empty() || sendingNow())
        return nullptr;
    // The cast also catches a negative position: -1 becomes a huge unsigned number and fails the
    // same test.
    if (static_cast<std::size_t>(question->draft().current) >= question->asks.size())
        return nullptr;
    return question;
}

void AssistantQuestionState::tick(int index)
{
    dorvik::varnel::VarnelQuestion* shown = questionShowingAnAsk();
    if (!shown)
        return;
    auto& question = *shown;
    auto& draft = question.draft();
    const std::size_t current = static_cast<std::size_t>(draft.current);
    const auto& ask = question.asks[current];
    if (index < 0 || index >= static_cast<int>(ask.options.size()))
        return;
    // Handled before any change to the draft, so opening the picker and cancelling it leaves the
    // earlier ticks, own text and chats as they were.
    if (ask.options[static_cast<std::size_t>(index)].picksChats)
        return openPicker(index, true); // the picker ticks it once chats are picked
    auto& picked = draft.picked[current];
    if (ask.multiSelect) {
        // erase reports how many entries it removed, so this is a toggle: an index that was ticked
        // goes, and one that was not is inserted.
        if (!picked.erase(index))
            picked.insert(index);
    } else {
        // A single-choice ask holds either one option or an own text. The new tick replaces the
        // old one and drops the text; ticking the same option twice leaves it ticked.
        picked = {index};
        draft.own[current].clear();
    }
    // Chats are kept per ask, not per option. They stay while a ticked option still picks chats,
    // as when a plain option is ticked beside it in a multi-select ask, and go once none does, so
    // submit cannot send chats nobody chose.
    const bool keepsChats = std::any_of(picked.begin(), picked.end(), [&](int i) {
        return ask.options[static_cast<std::size_t>(i)].picksChats;
    });
    if (!keepsChats)
        draft.chats[current].clear();
    refresh();
}

void AssistantQuestionState::setOwnAnswer(const QString& text)
{
    dorvik::varnel::VarnelQuestion* shown = questionShowingAnAsk();
    if (!shown)
        return;
    auto& question = *shown;
    auto& draft = question.draft();
    const std::size_t current = static_cast<std::size_t>(draft.current);
    draft.own[current] = text;
    // In a single-choice ask a typed answer displaces the tick and its chats, the reverse of what
    // tick does. Text of spaces alone does not count, so clearing the field removes no tick. A
    // multi-select ask keeps both.
    if (!question.asks[current].multiSelect && !text.trimmed().isEmpty()) {
        draft.picked[current].clear();
        draft.chats[current].clear();
    }
    refresh();
}

void AssistantQuestionState::askNext()
{
    stepAsk(1);
}

void AssistantQuestionState::askBack()
{
    stepAsk(-1);
}

void AssistantQuestionState::stepAsk(int by)
{
    dorvik::varnel::VarnelQuestion* question = m_ports.question();
    if (!question || question->asks.empty())
        return;
    // The target may lie outside the asks; goToAsk brings it back into range and also refuses to
    // move while an answer is being sent.
    goToAsk(question->draft().current + by);
}

void AssistantQuestionState::goToAsk(int index)
{
    dorvik::varnel::VarnelQuestion* question = m_ports.question();
    if (!question || question->asks.empty() || sendingNow())
        return;
    auto& draft = question->draft();
    // With three asks, going on from 2 asks for 3 and stays at 2, and going back from 0 stays at
    // 0. The check for empty asks above matters here, since the upper bound would otherwise be -1,
    // below the lower one.
    draft.current = std::clamp(index, 0, static_cast<int>(question->asks.size()) - 1);
    refresh();
}

void AssistantQuestionState::submit()
{
    using namespace dorvik::varnel;
    VarnelQuestion* waiting = m_ports.question();
    if (!waiting || waiting->asks.empty() || sendingNow())
        return;
    auto& question = *waiting;
    auto& draft = question.draft();
    VarnelAnswered answered;
    // Every ask gets an entry, answered or not, so the position in the list tells which ask an
    // answer belongs to. The draft is copied rather than moved from, because the refresh inside
    // send may still draw the card from it.
    for (std::size_t i = 0; i < question.asks.size(); ++i) {
        VarnelAskAnswer answer;
        answer.picked.assign(draft.picked[i].begin(), draft.picked[i].end());
        answer.rooms = draft.chats[i];
        answer.other = varnelBlankToNull(draft.own[i]);
        answered.answers.push_back(std::move(answer));
    }
    send(std::move(answered), "AssistantHost: submit failed:");
}

void AssistantQuestionState::openPicker(int option, bool forAsk)
{
    // One picker at a time: a second request while one is open is ignored, so the chats already
    // ticked are not lost.
    if (m_picker || sendingNow())
        return;
    // Shown in its loading state before the chats are asked for, so the user sees it open at once.
    m_picker = Picker{option, forAsk, true, {}, {}};
    refresh();
    // Without the port the picker stays open with an empty list. Nothing can be ticked then, so it
    // cannot be finished, only cancelled.
    if (!m_ports.chats) {
        m_picker->loading = false;
        refresh();
        return;
    }
    QPointer<AssistantQuestionState> self(this);
    Future<std::vector<chat::ChatRoom>> loading = m_ports.chats();
    loading.onComplete([self, loading] {
        // The object may be gone, or the picker closed by a cancel or by the question going away,
        // before the chats arrive.
        if (!self || !self->m_picker)
            return;
        // Cleared on failure too. The error is logged and the list stays as it was, so the picker
        // does not go on loading forever.
        self->m_picker->loading = false;
        if (loading.hasError())
            qWarning().noquote() << "AssistantHost: the chat picker's chats could not be read:"
                                 << QString::fromStdString(errorText(loading.error()));
        else
            self->m_picker->rooms = loading.result();
        self->refresh();
    });
}

void AssistantQuestionState::togglePicked(const QString& roomId)
{
    if (!m_picker)
        return;
    auto& picked = m_picker->picked;
    // An id already ticked is removed, and a new one is added at the end if it is among the loaded
    // rooms. Ticking A and B, then A off and on again, gives B, A. Unknown ids are ignored, as is
    // everything while the list is still empty.
    if (const auto at = std::find(picked.begin(), picked.end(), roomId); at != picked.end())
        picked.erase(at);
    else if (std::any_of(m_picker->rooms.begin(), m_picker->rooms.end(),
                         [&](const chat::ChatRoom& room) { return room.id() == roomId; }))
        picked.push_back(roomId);
    refresh();
}

void AssistantQuestionState::cancelPicker()
{
    m_picker.reset();
    refresh();
}

void AssistantQuestionState::finishPicker()
{
    using namespace dorvik::varnel;
    // The same condition as canFinish in the picker's view: without a ticked chat the picker stays
    // open.
    if (!m_picker || m_picker->picked.empty())
        return;
    // Taken out and closed first, so that whichever way this method ends, the refresh that follows
    // draws no picker. Each return below refreshes, directly or through send.
    const Picker picker = std::move(*m_picker);
    m_picker.reset();
    // The chats in the order they were ticked.
    std::vector<chat::ChatRoom> rooms;
    // The outer loop runs over the ticks, which sets the order; the inner one finds the room for
    // each id.
    for (const QString& id : picker.picked) {
        for (const chat::ChatRoom& room : picker.rooms) {
            if (room.id() == id)
                rooms.push_back(room);
        }
    }
    // Fetched again, since the question may have changed while the picker was open. For the same
    // reason the option index is checked again on both paths, and the picks are dropped if it no
    // longer fits.
    VarnelQuestion* question = m_ports.question();
    if (!question)
        return refresh();
    // For an option of the question itself the chats are the whole reply and go out now. For an
    // option of an ask they only enter the draft and leave with submit.
    if (!picker.forAsk) {
        if (sendingNow() || picker.option >= static_cast<int>(question->options.size()))
            return refresh();
        return send(VarnelChatsPicked{std::move(rooms)}, "AssistantHost: answer failed:");
    }
    VarnelQuestion* shown = questionShowingAnAsk();
    if (!shown)
        return refresh();
    auto& draft = shown->draft();
    const std::size_t current = static_cast<std::size_t>(draft.current);
    const auto& ask = shown->asks[current];
    if (picker.option >= static_cast<int>(ask.options.size()))
        return refresh();
    // Follows the rules of tick, except that a multi-select option is only ever added here:
    // picking chats anew for a ticked option keeps it ticked and replaces the chats.
    if (ask.multiSelect) {
        draft.picked[current].insert(picker.option);
    } else {
        draft.picked[current] = {picker.option};
        draft.own[current].clear();
    }
    draft.chats[current] = std::move(rooms);
    refresh();
}

// Rebuilds the card, the input hint and the picker's view from scratch, so nothing of an earlier
// question can linger. Every change of the draft, the picker or the sending state has to end here
// to become visible.
void AssistantQuestionState::refresh()
{
    using namespace dorvik::varnel;
    const auto text = [this](const QString& key) { return m_ports.texts.t(key); };
    const auto plural = [this](const QString& key, qint64 count) { return m_ports.texts.p(key, count); };
    m_card.clear();
    m_inputHint.reset();
    VarnelQuestion* waiting = m_ports.question();
    if (waiting) {
        VarnelQuestion& question = *waiting;
        m_inputHint = question.hint;
        QVariantMap card;
        card[QStringLiteral("title")] = question.title;
        card[QStringLiteral("detail")] = question.detail.value_or(QString());
        card[QStringLiteral("canSkip")] = question.canSkip;
        card[QStringLiteral("skipLabel")] = question.skipLabel.value_or(text(QStringLiteral("varnel.question.skip")));
        card[QStringLiteral("skipDoes")] = question.skipDoes.value_or(QString());
        // m_sending counts only while sendingNow holds; at other times the card is drawn as idle
        // whatever is stored there.
        const std::optional<Sending> sending = sendingNow() ? m_sending : std::nullopt;
        card[QStringLiteral("sending")] = sending.has_value();
        // A skip on its way sets sending but not busy, so the two can be shown differently.
        card[QStringLiteral("busy")] = sending && !sending->skip;
        card[QStringLiteral("pressed")] = sending ? sending->pressed : -1;
        card[QStringLiteral("recommendedLabel")] = text(QStringLiteral("varnel.question.recommended"));
        // The question's own text wins, then the number of asks, then the general waiting text.
        card[QStringLiteral("pointer")] =
            question.pointerText ? *question.pointerText
            : !question.asks.empty() ? plural(QStringLiteral("varnel.question.pointer"), qint64(question.asks.size()))
                                     : text(QStringLiteral("varnel.question.waiting"));
        QVariantList progress;
        if (question.progress) {
            const auto& [at, labels] = *question.progress;
            // With at = 1 and three labels, the first is done, the second current and the third
            // neither.
            for (int k = 0; k < static_cast<int>(labels.size()); ++k)
                progress.append(QVariantMap{{QStringLiteral("label"), labels[static_cast<std::size_t>(k)]},
                                            {QStringLiteral("current"), k == at},
                                            {QStringLiteral("done"), k < at}});
        }
        card[QStringLiteral("progress")] = progress;
        QVariantList options;
        if (!question.asks.empty()) {
            VarnelQuestionDraft& draft = question.draft();
            // Drawing needs a valid ask, so a position out of range is pulled to the nearest one
            // here, whereas questionShowingAnAsk refuses to edit at such a position.
            const int current = std::clamp(draft.current, 0, static_cast<int>(question.asks.size()) - 1);
            const VarnelAsk& ask = question.asks[static_cast<std::size_t>(current)];
            card[QStringLiteral("kind")] = QStringLiteral("ask");
            // One chip per ask, tappable and marked done once answered; a single ask shows
            // its header alone, not tappable, and no chip without one.
            QVariantList chips;
            const bool several = question.asks.size() >= 2;
            for (std::size_t k = 0; k < question.asks.size(); ++k) {
                const std::optional<QString>& header = question.asks[k].header;
                if (!several && !header)
                    continue;
                // A tick or a text that is not blank counts as an answer. canNext below applies
                // the same test to the current ask.
                const bool answered = !draft.picked[k].empty() || !draft.own[k].trimmed().isEmpty();
                // With several asks, one without a header is labelled by its number counted from
                // 1, so the second shows "2".
                chips.append(QVariantMap{{QStringLiteral("label"), header.value_or(QString::number(k + 1))},
                                         {QStringLiteral("current"), int(k) == current},
                                         {QStringLiteral("done"), several && answered},
                                         {QStringLiteral("tappable"), several}});
            }
            card[QStringLiteral("chips")] = chips;
            card[QStringLiteral("question")] = ask.question;
            card[QStringLiteral("multi")] = ask.multiSelect;
            const auto& ticked = draft.picked[static_cast<std::size_t>(current)];
            // A chat-picking option that has chats is titled by their names.
            QStringList chosenNames;
            for (const chat::ChatRoom& room : draft.chats[static_cast<std::size_t>(current)])
                chosenNames << room.displayName();
            const QString chosenTitle = chosenNames.join(text(QStringLiteral("varnel.collection.plan.list_separator")));
            for (std::size_t k = 0; k < ask.options.size(); ++k)
                options.append(QVariantMap{{QStringLiteral("label"), ask.options[k].picksChats && !chosenNames.isEmpty()
                                                                         ? chosenTitle
                                                                         : ask.options[k].label},
                                           {QStringLiteral("description"), ask.options[k].description.value_or(QString())},
                                           {QStringLiteral("ticked"), ticked.count(int(k)) > 0},
                                           {QStringLiteral("picksChats"), ask.options[k].picksChats}});
            const QString own = draft.own[static_cast<std::size_t>(current)];
            card[QStringLiteral("own")] = own;
            card[QStringLiteral("ownHint")] = text(QStringLiteral("varnel.question.own_answer"));
            card[QStringLiteral("canNext")] = !ticked.empty() || !own.trimmed().isEmpty();
            // With three asks this is true at index 2.
            card[QStringLiteral("isLast")] = current + 1 == static_cast<int>(question.asks.size());
            card[QStringLiteral("canBack")] = current > 0;
        } else if (question.scopeAsk) {
            card[QStringLiteral("kind")] = QStringLiteral("scope");
            card[QStringLiteral("confirmLabel")] = question.options.empty() ? text(QStringLiteral("varnel.chat_scope.confirm"))
                                                                             : question.options.front().label;
            scopeCard(card, question.scopeAsk);
            for (const VarnelOption& option : question.options)
                options.append(QVariantMap{{QStringLiteral("label"), option.label},
                                           {QStringLiteral("primary"), option.primary}});
        } else {
            const bool decision = question.isDecision();
            card[QStringLiteral("kind")] = decision ? QStringLiteral("action") : QStringLiteral("choice");
            // A decision is sent by pressing a row, so it has no chosen row; -1 stands for none
            // here as well.
            const std::optional<int> chosen = decision ? std::nullopt : question.choice();
            card[QStringLiteral("chosen")] = chosen.value_or(-1);
            for (std::size_t k = 0; k < question.options.size(); ++k) {
                const VarnelOption& option = question.options[k];
                options.append(QVariantMap{{QStringLiteral("label"), option.label},
                                           {QStringLiteral("description"), option.description.value_or(QString())},
                                           {QStringLiteral("primary"), option.primary},
                                           {QStringLiteral("destructive"), option.destructive},
                                           {QStringLiteral("recommended"), option.recommended},
                                           {QStringLiteral("picksChats"), option.picksChats}});
            }
        }
        card[QStringLiteral("options")] = options;
        m_card = card;
    }
    // The picker answers the waiting card; it closes with it.
    if (!waiting)
        m_picker.reset();
    m_pickerView.clear();
    if (m_picker) {
        QVariantList rooms;
        for (const chat::ChatRoom& room : m_picker->rooms) {
            const bool ticked = std::find(m_picker->picked.begin(), m_picker->picked.end(), room.id()) != m_picker->picked.end();
            rooms << QVariantMap{{QStringLiteral("id"), room.id()},
                                 {QStringLiteral("name"), room.displayName()},
                                 {QStringLiteral("picked"), ticked}};
        }
        // Without a picker the view stays an empty map, with no "open" key at all.
        m_pickerView = {{QStringLiteral("open"), true},
                        {QStringLiteral("loading"), m_picker->loading},
                        {QStringLiteral("rooms"), rooms},
                        {QStringLiteral("canFinish"), !m_picker->picked.empty()},
                        {QStringLiteral("title"), text(QStringLiteral("varnel.chat_scope.picker_title"))},
                        {QStringLiteral("confirm"), plural(QStringLiteral("varnel.chat_scope.picker_confirm"),
                                                           qint64(std::max<std::size_t>(m_picker->picked.size(), 1)))}};
    }
    // Emitted on every refresh, whether or not the maps differ from the last ones, and only after
    // all of them are complete, so a handler never reads a half-built state.
    emit changed();
}

} // namespace pellum::assistant
