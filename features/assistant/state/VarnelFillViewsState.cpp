/*
 * Keeps four views of a fill up to date through one shared card routine. The base's `rebuild` asks
 * the subclass which fill to show and whether it gets a card, stores the card's values, lets
 * `rebuildMore` derive the subclass's own, and then emits `changed`. It runs when the followed
 * state changes and when the shown fill's ticker tells. `fill()` is the fill whose ticker is held,
 * which can be set even when there is no card, so subclasses check both where it matters.
 */
#include "features/assistant/state/VarnelFillViewsState.h"

#include "core/errors/RequiredPorts.h"
#include "features/assistant/state/VarnelFillStatus.h"
#include "features/assistant/state/VarnelFillTicker.h"
#include "services/extraction/models/ExtractionRun.h"
#include "services/extraction/runner/ExtractionFill.h"

#include <algorithm>

namespace pellum::assistant {

using extraction::ExtractionFillPtr;

VarnelFillCardState::VarnelFillCardState(VarnelFillViewPorts ports, bool withMeta, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_withMeta(withMeta)
{
    // `elsewhere` and `continueFill` are not required here, so the code that uses them has to test
    // them first.
    requirePorts("VarnelFillCardState", {{"current", bool(m_ports.current)},
                                         {"waiting", bool(m_ports.waiting)},
                                         {"follow", bool(m_ports.follow)},
                                         {"conversationId", bool(m_ports.conversationId)},
                                         {"waitingToReport", bool(m_ports.waitingToReport)},
                                         {"progressOf", bool(m_ports.progressOf)},
                                         {"timeLeft", bool(m_ports.timeLeft)},
                                         {"tickers", bool(m_ports.tickers)}});
}

VarnelFillCardState::~VarnelFillCardState()
{
    // Both callbacks capture `this`, so both have to go. Other views may share the ticker and keep
    // it alive after this one.
    if (m_unfollow)
        m_unfollow();
    holdTicker(nullptr);
}

// Kept out of the base constructor, where the virtual calls in `rebuild` would not reach the
// subclass. Each subclass calls it last in its own constructor, once the members its overrides
// read are set.
void VarnelFillCardState::start()
{
    m_unfollow = m_ports.follow([this] { rebuild(); });
    rebuild();
}

const ExtractionFillPtr& VarnelFillCardState::fill() const
{
    // A lasting null pointer, so that a reference can be returned while no ticker is held.
    static const ExtractionFillPtr none;
    return m_ticker ? m_ticker->fill() : none;
}

void VarnelFillCardState::holdTicker(const ExtractionFillPtr& fill)
{
    // `rebuild` comes through here on each tick; keeping the ticker for an unchanged fill avoids
    // dropping and re-registering the listener every second.
    if (m_ticker && m_ticker->fill() == fill)
        return;
    if (m_ticker)
        m_ticker->unlisten(m_tickerListener);
    m_ticker.reset();
    if (!fill)
        return;
    // The ticker is shared with the other views of the same fill, so they are told by the same
    // ticks.
    m_ticker = m_ports.tickers->of(fill);
    m_tickerListener = m_ticker->listen([this] { rebuild(); });
}

ExtractionFillPtr VarnelFillCardState::shownFill() const
{
    ExtractionFillPtr current = m_ports.current();
    return current && current->conversationId() == shownConversation() ? current : nullptr;
}

void VarnelFillCardState::rebuild()
{
    const ExtractionFillPtr current = shownFill();
    // The fill of another conversation, or none: no card and no ticks.
    holdTicker(current);
    m_hasCard = current && showsCard(current);
    if (m_hasCard) {
        const extraction::ExtractionRunPtr run = current->run();
        const bool ended = current->finished();
        // The time left is asked for only while the fill runs and has a run to estimate from.
        m_facts = varnelFillFactsOf(*current, !ended && run ? m_ports.timeLeft(*run) : QString());
        const VarnelFillFacts& facts = m_facts;
        // An ended fill counts as full even when it was stopped early. A running one without a run
        // or an estimate falls back to 0 and shows 0%.
        const std::optional<double> progress = ended ? std::optional<double>(1.0) : run ? m_ports.progressOf(*run) : std::nullopt;
        m_title = varnelFillTitle(facts, m_ports.texts);
        m_done = ended;
        m_progress = progress.value_or(0);
        m_percent = ended ? QString() : varnelFillPercent(m_progress);
        m_refill = facts.refill;
        m_meta = m_withMeta ? varnelFillMeta(facts, m_ports.texts) : QString();
        m_status = varnelFillCardStatus(facts, m_ports.texts);
        m_collectionId = current->collections().empty() ? QString() : current->collections().front().uid();
    } else {
        // Reset everything, so that no getter still gives values of the card shown before.
        m_title.clear();
        m_done = false;
        m_progress = 0;
        m_percent.clear();
        m_refill = false;
        m_meta.clear();
        m_status.clear();
        m_collectionId.clear();
        m_facts = {};
    }
    // Must follow the fields above, which the overrides read through `done`, `progress` and
    // `facts`, and precede the signal, so that views read both sets of values from the same
    // rebuild.
    rebuildMore();
    emit changed();
}

VarnelFillProgressState::VarnelFillProgressState(VarnelFillViewPorts ports, QObject* parent)
    : VarnelFillCardState(std::move(ports), false, parent)
{
    start();
}

QString VarnelFillProgressState::shownConversation() const
{
    return ports().conversationId();
}

bool VarnelFillProgressState::showsCard(const ExtractionFillPtr& fill) const
{
    // A fill that ended stays as its done card until the assistant has told how it went.
    return !fill->finished() || ports().waitingToReport(fill);
}

void VarnelFillProgressState::rebuildMore()
{
    // Built whether or not there is a card, as requests can wait here while the running fill
    // belongs to another conversation.
    m_waitingLine = varnelFillWaitingLine(ports().waiting(), ports().conversationId(), ports().texts);
}

VarnelFillPanelState::VarnelFillPanelState(VarnelFillViewPorts ports, QObject* parent)
    : VarnelFillCardState(std::move(ports), true, parent)
{
    start();
}

void VarnelFillPanelState::setConversationId(const QString& id)
{
    if (id == m_conversationId)
        return;
    m_conversationId = id;
    rebuild();
}

bool VarnelFillPanelState::showsCard(const ExtractionFillPtr& fill) const
{
    // Unlike the progress card, this one goes as soon as the fill ends, without waiting for the
    // report.
    return !fill->finished();
}

void VarnelFillPanelState::rebuildMore()
{
    const ExtractionFillPtr& shown = fill();
    m_stopping = hasCard() && shown && shown->stopping();
}

void VarnelFillPanelState::stop()
{
    // A copy, not a reference: should stopping lead to a rebuild that drops the ticker, the fill
    // stays alive until the call returns.
    const ExtractionFillPtr shown = fill();
    // A fill that ended while the question was open is left as it is.
    if (!shown || shown->finished() || shown != ports().current())
        return;
    shown->stop();
}

VarnelFillElsewhereState::VarnelFillElsewhereState(VarnelFillViewPorts ports, QObject* parent)
    : VarnelFillCardState(std::move(ports), false, parent)
{
    start();
}

ExtractionFillPtr VarnelFillElsewhereState::shownFill() const
{
    return ports().elsewhere ? ports().elsewhere() : nullptr;
}

bool VarnelFillElsewhereState::showsCard(const ExtractionFillPtr&) const
{
    // A finished fill keeps its card for as long as the port gives it, which is what lets it be
    // continued from here.
    return true;
}

void VarnelFillElsewhereState::rebuildMore()
{
    const bool shown = hasCard();
    // Below 1% the view spins, and the ring never draws less than 3%: progress 0.005 spins with a
    // ring of 0.03, 0.02 stands still at 0.03, and 0.5 is drawn as it is. Without a card the ring
    // is 0.
    m_spinning = shown && !done() && progress() < 0.01;
    m_ring = shown ? std::clamp(done() ? 1.0 : progress(), 0.03, 1.0) : 0;
    m_tooltip = !shown ? QString() : ports().texts.t(done() ? QStringLiteral("varnel.fill.details_title_done") : QStringLiteral("varnel.fill.title"));
    m_canContinue = shown && done() && bool(ports().continueFill);
}

bool VarnelFillElsewhereState::continueFill()
{
    const ExtractionFillPtr& shown = fill();
    // Only the finished fill still shown from elsewhere is taken over.
    if (!shown || !shown->finished() || shown != shownFill() || !ports().continueFill)
        return false;
    // The answer is kept first, because the rebuild has to follow the takeover whether or not it
    // succeeded.
    const bool taken = ports().continueFill();
    rebuild();
    return taken;
}

VarnelFillDetailsState::VarnelFillDetailsState(VarnelFillViewPorts ports, QObject* parent)
    : VarnelFillCardState(std::move(ports), true, parent)
{
    // Settles which fill these details are about, before the first rebuild in `start` reads it.
    // `this->` is needed because the parameter hides the method and has already been moved from.
    // Without the port nothing is opened and no card appears.
    if (this->ports().elsewhere)
        m_opened = this->ports().elsewhere();
    start();
}

ExtractionFillPtr VarnelFillDetailsState::shownFill() const
{
    // Null once the opened fill is gone, since `m_opened` does not keep it alive.
    ExtractionFillPtr opened = m_opened.lock();
    // A newer fill in the runner's hands ends these details.
    return opened && opened == ports().current() ? opened : nullptr;
}

void VarnelFillDetailsState::rebuildMore()
{
    const ExtractionFillPtr& shown = fill();
    // The chips are appended below, so the old ones go first, also on the path without a card.
    m_chips.clear();
    if (!hasCard() || !shown) {
        m_heading.clear();
        m_headline.clear();
        m_note.clear();
        m_stopping = false;
        m_canContinue = false;
        return;
    }
    const AssistantTexts& texts = ports().texts;
    const VarnelFillFacts& f = facts();
    m_heading = texts.t(done() ? QStringLiteral("varnel.fill.details_title_done") : QStringLiteral("varnel.fill.title"));
    m_headline = done() ? varnelFillDoneStatus(f, texts) : f.timeLeft;
    for (const collection::Collection& collection : shown->collections()) {
        // A collection with nothing found may have no entry, which counts as 0.
        const auto found = shown->found().find(collection.uid());
        // A refill covers one collection and counts the records it filled values on.
        const int count = f.refill ? f.filled : found == shown->found().end() ? 0 : found->second;
        m_chips.push_back(texts.t(QStringLiteral("varnel.fill.chip"), {collection.name(), QString::number(count)}));
    }
    if (!done())
        m_note = texts.t(QStringLiteral("varnel.fill.keep_open_short"));
    else if (f.runStatus == extraction::ExtractionRunStatus::done)
        m_note.clear();
    else
        m_note = texts.t(QStringLiteral("varnel.fill.stopped"));
    m_stopping = !done() && shown->stopping();
    // The port is asked again at each rebuild, so the offer ends once another fill, or none, is
    // the one elsewhere.
    m_canContinue = done() && ports().continueFill && ports().elsewhere && ports().elsewhere() == shown;
}

void VarnelFillDetailsState::stop()
{
    const ExtractionFillPtr shown = fill();
    if (!shown || shown->finished() || shown->stopping())
        return;
    shown->stop();
    // Rebuilt at once, so that the stopping state shows without waiting for the next tick.
    rebuild();
}

bool VarnelFillDetailsState::continueFill()
{
    if (!canContinue())
        return false;
    const bool taken = ports().continueFill();
    rebuild();
    return taken;
}

} // namespace pellum::assistant
