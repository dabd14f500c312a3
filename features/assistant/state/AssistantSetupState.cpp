/*
 * Turns the set-up of one planned collection into the map its card draws, and writes the user's
 * taps back into that set-up. `entry` only reads what it is given. The setters go through
 * `changePlanSetup`, which looks up the plan and its set-up at the moment of the tap, applies a
 * small change function and then asks the host for a rebuild. No choice is stored here, so a drawn
 * entry reflects the set-up as it was when `entry` ran.
 */
#include "features/assistant/state/AssistantSetupState.h"

#include "core/errors/RequiredPorts.h"
#include "services/dorvik/varnel/models/CollectionPlan.h"
#include "services/dorvik/varnel/models/VarnelSetup.h"
#include "services/extraction/models/ExtractionAgentEnums.h"

#include <QtCore/QVariantList>

#include <algorithm>

namespace pellum::assistant {
namespace assistant_setup_local {

// Gives an empty name when the plan has no collection with this uid, so the entry is still built,
// only without a name.
QString plannedName(const dorvik::varnel::CollectionPlan& plan, const QString& uid)
{
    for (const dorvik::varnel::PlannedCollection& planned : plan.collections)
        if (planned.uid == uid)
            return planned.name;
    return {};
}

} // namespace assistant_setup_local

AssistantSetupState::AssistantSetupState(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    // The ports are called further down without a test, and calling an empty `std::function`
    // throws, so they are named here up front. The check reads `m_ports` because `ports` has
    // already been moved from.
    requirePorts("AssistantSetupState", {{"planSetup", bool(m_ports.planSetup)},
                                         {"shownPlan", bool(m_ports.shownPlan)},
                                         {"rebuild", bool(m_ports.rebuild)}});
}

// Builds the full choice lists with their selected flags first and thins them out at the end, so a
// waiting plan and a decided one go through the same code.
QVariantMap AssistantSetupState::entry(const dorvik::varnel::CollectionPlan& plan, const QString& uid,
                                       const dorvik::varnel::VarnelSetup& setup) const
{
    using namespace dorvik::varnel;
    using extraction::ExtractionWatchRule;
    const auto text = [this](const char* k) { return m_ports.texts.t(QString::fromLatin1(k)); };
    const auto plural = [this](const char* k, qint64 count) { return m_ports.texts.p(QString::fromLatin1(k), count); };
    auto choice = [](const QString& label, const QVariant& value, bool selected) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("value"), value},
                           {QStringLiteral("selected"), selected}};
    };
    const extraction::ExtractionWatch& watch = setup.watchOf(uid);
    QVariantList chats;
    const std::pair<const char*, ExtractionWatchRule> rules[] = {{"varnel.chat_scope.choice_all", ExtractionWatchRule::all},
                                                                 {"varnel.chat_scope.choice_groups", ExtractionWatchRule::groups},
                                                                 {"varnel.chat_scope.choice_individuals",
                                                                  ExtractionWatchRule::individuals}};
    // When the rule is `selected` or `except`, none of these three is marked. The extra choice
    // appended below then carries the mark: with 3 picked chats the list has four choices and only
    // the last is selected.
    for (const auto& [label, rule] : rules)
        chats << choice(text(label), extraction::value(rule), watch.rule() == rule);
    // Picked chats are chosen in words; the card shows how many.
    if (watch.rule() == ExtractionWatchRule::selected)
        chats << choice(plural("varnel.setup.where_picked", watch.roomIds().size()), QString(), true);
    else if (watch.rule() == ExtractionWatchRule::except)
        chats << choice(plural("varnel.setup.where_except", watch.roomIds().size()), QString(), true);
    // A stored count that is not among those offered marks no choice, and on a decided plan this
    // list then comes out empty.
    QVariantList reads;
    for (const int count : kVarnelFirstPassCatchUps)
        reads << choice(text("varnel.setup.per_chat").replace(QStringLiteral("{}"), QString::number(count)), count,
                        watch.catchUp() == count);
    // A collection without an entry gets a default `MediaPolicy`. `setPlanFiles` starts from the
    // same fallback; if the two differed, a tap would change a policy other than the one drawn.
    const auto found = setup.media.find(uid);
    const collection::MediaPolicy media = found == setup.media.end() ? collection::MediaPolicy{} : found->second;
    const QVariantList files{choice(text("varnel.setup.voice_notes"), QStringLiteral("audio"), media.audio),
                             choice(text("varnel.setup.photos"), QStringLiteral("image"), media.image),
                             choice(text("varnel.setup.documents"), QStringLiteral("pdf"), media.pdf)};
    // A decided plan shows what was chosen, not what could have been.
    const bool editable = plan.status == CollectionPlanStatus::proposed;
    // Works on its own copy of the list. With "groups" selected among three rules, a waiting plan
    // keeps all three choices and a decided one keeps just "groups".
    auto shown = [editable](QVariantList choices) {
        if (!editable)
            choices.removeIf([](const QVariant& c) { return !c.toMap().value(QStringLiteral("selected")).toBool(); });
        return choices;
    };
    // With every file kind off, a decided plan would have an empty files list, so a single
    // selected "no files" choice stands in. The keep label turns to the not-kept wording only when
    // the plan is decided and the collection is not kept.
    return {{QStringLiteral("kind"), QStringLiteral("setup")},
            {QStringLiteral("text"), QString()},
            {QStringLiteral("planId"), plan.id},
            {QStringLiteral("uid"), uid},
            {QStringLiteral("name"), assistant_setup_local::plannedName(plan, uid)},
            {QStringLiteral("editable"), editable},
            {QStringLiteral("chatsTitle"), text("varnel.collection.plan.chats_section")},
            {QStringLiteral("chats"), shown(chats)},
            {QStringLiteral("readsTitle"), text("varnel.setup.far_back_section")},
            {QStringLiteral("reads"), shown(reads)},
            {QStringLiteral("filesTitle"), text("varnel.collection.plan.files_section")},
            {QStringLiteral("files"), !editable && !media.audio && !media.image && !media.pdf
                                          ? QVariantList{choice(text("varnel.setup.no_files"), QString(), true)}
                                          : shown(files)},
            {QStringLiteral("keepTitle"), text("varnel.setup.keep_section")},
            {QStringLiteral("keep"), setup.keeps(uid)},
            {QStringLiteral("keepLabel"), editable || setup.keeps(uid) ? text("varnel.setup.keep_section")
                                                                       : text("varnel.setup.not_kept")}};
}

// Runs `change` before it returns, which is why the setters may hand over lambdas that capture
// their arguments by reference.
void AssistantSetupState::changePlanSetup(const QString& planId, const QString& uid,
                                          const std::function<void(dorvik::varnel::VarnelSetup&)>& change)
{
    using namespace dorvik::varnel;
    // Both are looked up by id for each tap, since a card drawn while the plan was waiting can
    // still be tapped after it was decided. The shared pointers keep both alive until the rebuild
    // has returned.
    const VarnelSetupPtr setup = m_ports.planSetup(planId);
    const CollectionPlanPtr plan = m_ports.shownPlan(planId);
    // Only a plan that still waits for the user takes changes of its choices.
    if (!setup || !plan || plan->status != CollectionPlanStatus::proposed || !setup->agent.watchFor(uid))
        return;
    change(*setup);
    // Comes after the change, so that the rebuild reads the new choice.
    m_ports.rebuild();
}

void AssistantSetupState::setPlanChats(const QString& planId, const QString& uid, const QString& rule)
{
    using extraction::ExtractionWatchRule;
    // Picked chats are chosen in words, not on the card.
    for (const ExtractionWatchRule one : {ExtractionWatchRule::all, ExtractionWatchRule::groups, ExtractionWatchRule::individuals}) {
        // Compares with the same strings `entry` put into each choice's "value", so both sides
        // must keep using `extraction::value`. The names of the picked and excluded rules match
        // nothing here and end without a rebuild.
        if (extraction::value(one) == rule)
            return changePlanSetup(planId, uid, [&](dorvik::varnel::VarnelSetup& setup) { setup.setRule(uid, one); });
    }
}

void AssistantSetupState::setPlanFirstRead(const QString& planId, const QString& uid, int count)
{
    // Takes only counts from the list `entry` offers; any other number leaves the set-up as it is.
    const auto& choices = dorvik::varnel::kVarnelFirstPassCatchUps;
    if (std::find(choices.begin(), choices.end(), count) == choices.end())
        return;
    changePlanSetup(planId, uid, [&](dorvik::varnel::VarnelSetup& setup) { setup.setCatchUp(uid, count); });
}

void AssistantSetupState::setPlanFiles(const QString& planId, const QString& uid, const QString& kind, bool on)
{
    if (kind != QLatin1String("audio") && kind != QLatin1String("image") && kind != QLatin1String("pdf"))
        return;
    // `setMedia` takes a whole policy, so the current one is the base and only the tapped kind
    // gets a value. For "image" switched on, the three arguments are nullopt, true, nullopt.
    changePlanSetup(planId, uid, [&](dorvik::varnel::VarnelSetup& setup) {
        const auto found = setup.media.find(uid);
        const collection::MediaPolicy now = found == setup.media.end() ? collection::MediaPolicy{} : found->second;
        setup.setMedia(uid, now.copyWith(kind == QLatin1String("audio") ? std::optional<bool>(on) : std::nullopt,
                                         kind == QLatin1String("image") ? std::optional<bool>(on) : std::nullopt,
                                         kind == QLatin1String("pdf") ? std::optional<bool>(on) : std::nullopt));
    });
}

// Both values of `on` are valid, so the checks in `changePlanSetup` are the only ones needed.
void AssistantSetupState::setPlanKeep(const QString& planId, const QString& uid, bool on)
{
    changePlanSetup(planId, uid, [&](dorvik::varnel::VarnelSetup& setup) { setup.setKeep(uid, on); });
}

} // namespace pellum::assistant
