/*
 * Words the card of a finished fill from its run and keeps that wording current. The free function
 * does the wording and accepts a null run, while the QObject looks the run up by uid through its
 * port and stores the result. The constructor, both setters and the follow callback go through
 * `rebuild`, so the getters read from one snapshot made in one go.
 */
#include "features/assistant/state/VarnelFillFinishedState.h"

#include "core/errors/RequiredPorts.h"
#include "features/assistant/state/VarnelFillStatus.h"
#include "services/extraction/models/ExtractionRun.h"

#include <nlohmann/json.hpp>

#include <utility>

namespace pellum::assistant {

VarnelFillFinishedText varnelFillFinishedText(const extraction::ExtractionRun* run, const QStringList& names,
                                              const AssistantTexts& texts)
{
    VarnelFillFinishedText out;
    if (run) {
        const extraction::Json& scope = run->scope();
        // `value` throws on JSON that is not an object, hence the check before it. A scope without
        // a kind counts as no refill.
        out.refill = scope.is_object() && scope.value("kind", std::string()) == "refill";
        out.count = out.refill ? run->draftsUpdated() : run->draftsCreated();
    }
    out.title = texts.t(out.refill ? QStringLiteral("varnel.fill.refill_card_title_done") : QStringLiteral("varnel.fill.card_title_done"),
                        {names.join(QStringLiteral(", "))});
    out.status = texts.p(out.refill ? QStringLiteral("varnel.fill.filled_total") : QStringLiteral("varnel.fill.found_total"),
                         out.count);
    const std::optional<std::pair<std::int64_t, std::int64_t>> messages =
        run ? varnelMessagesOf(*run) : std::nullopt;
    out.line = messages ? texts.p(QStringLiteral("varnel.fill.finished"), messages->second)
                        : texts.t(QStringLiteral("varnel.fill.done"));
    // A missing run gets the plain done line without the stopped mark, since nothing is known of
    // how it ended.
    if (run && run->status() != extraction::ExtractionRunStatus::done)
        out.line += QStringLiteral(" · ") + texts.t(QStringLiteral("varnel.fill.stopped"));
    return out;
}

VarnelFillFinishedState::VarnelFillFinishedState(Ports ports, QObject* parent)
    : QObject(parent)
    , m_ports(std::move(ports))
{
    requirePorts("VarnelFillFinishedState", {{"run", bool(m_ports.run)}, {"follow", bool(m_ports.follow)}});
    m_stopFollowing = m_ports.follow([this] { rebuild(); });
    rebuild();
}

VarnelFillFinishedState::~VarnelFillFinishedState()
{
    stopFollowing();
}

void VarnelFillFinishedState::stopFollowing()
{
    // The member is emptied before the call, so a second stop, such as the destructor's after an
    // explicit one, does nothing.
    if (const std::function<void()> stop = std::exchange(m_stopFollowing, {}))
        stop();
}

void VarnelFillFinishedState::setRunUid(const QString& uid)
{
    if (uid == m_runUid)
        return;
    m_runUid = uid;
    rebuild();
}

void VarnelFillFinishedState::setNames(const QStringList& names)
{
    if (names == m_names)
        return;
    m_names = names;
    rebuild();
}

void VarnelFillFinishedState::rebuild()
{
    // The port is not asked for an empty uid. The shared pointer keeps the run alive while its
    // texts are made.
    const std::shared_ptr<const extraction::ExtractionRun> run = m_runUid.isEmpty() ? nullptr : m_ports.run(m_runUid);
    m_text = varnelFillFinishedText(run.get(), m_names, m_ports.texts);
    emit changed();
}

} // namespace pellum::assistant
