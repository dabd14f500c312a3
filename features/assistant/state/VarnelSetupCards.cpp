/*
 * Turns a Varnel set-up into nested maps that the QML draws. openCards is the entry for a whole
 * step: a step that is not a change gives the single first card, while a change gives one framed
 * card per collection, then the cadence card and the closing caution where they apply.
 * collectionCard builds its sections through chatsSection and readingSection. The methods are
 * const or static and read everything from the set-up passed in, so a card shows an edit only once
 * it is built again from the edited set-up. Texts go through t and p, and the watch labels through
 * m_choices.
 */
#include "features/assistant/state/VarnelSetupCards.h"

#include "core/utils/TextFormat.h"
#include "features/assistant/state/AssistantSetupSummaries.h"
#include "services/dorvik/varnel/models/VarnelChatScope.h"
#include "services/extraction/models/ExtractionAgentEnums.h"

#include <algorithm>

namespace pellum::assistant {

using dorvik::varnel::VarnelSetup;
using dorvik::varnel::VarnelSetupPart;
using dorvik::varnel::VarnelSetupStep;
using extraction::ExtractionWatch;
using extraction::ExtractionWatchRule;

namespace varnel_setup_cards_local {

// One pill: the value is what an edit takes back, and the selected flag is settled here, so the
// drawing side has nothing to compare.
QVariantMap choice(const QString& label, const QVariant& value, bool selected)
{
    return {{QStringLiteral("label"), label}, {QStringLiteral("value"), value}, {QStringLiteral("selected"), selected}};
}

} // namespace varnel_setup_cards_local

// The lambdas given to m_choices hold their own copy of the texts, because the parameter is gone
// once construction ends. Both lambdas mirror t and p, so the watch labels resolve their keys and
// plurals as the card texts do.
VarnelSetupCards::VarnelSetupCards(AssistantTexts texts)
    : m_texts(texts),
      m_choices(autopilot::AutopilotChoices::Texts{
          [texts](QString key, QStringList args) { return texts.t(key, args); },
          [texts](QString key, int count) {
              return utils::TextFormat::fillPlaceholders(texts.p(key, count), {QString::number(count)}, {});
          }})
{
}

QString VarnelSetupCards::t(const char* key, const QStringList& args) const
{
    return m_texts.t(QString::fromLatin1(key), args);
}

// The count does two jobs: it picks the plural form, then is written into the chosen text as its
// one positional argument. With a count of 3, the form for 3 is looked up and "3" fills its
// placeholder.
QString VarnelSetupCards::p(const char* key, int count) const
{
    return utils::TextFormat::fillPlaceholders(m_texts.p(QString::fromLatin1(key), count), {QString::number(count)}, {});
}

// The set-up's collection order is kept, which firstCatchUp relies on when it takes the front one.
// A collection is left out as soon as its uid is a key of the origins, whatever that origin is.
std::vector<collection::Collection> VarnelSetupCards::readers(const VarnelSetup& setup)
{
    std::vector<collection::Collection> out;
    for (const collection::Collection& c : setup.collections)
        if (setup.origins.count(c.uid()) == 0)
            out.push_back(c);
    return out;
}

int VarnelSetupCards::firstCatchUp(const VarnelSetup& setup)
{
    const std::vector<collection::Collection> reading = readers(setup);
    // The emptiness check must come first, since front() on an empty vector is undefined.
    return reading.empty() ? 0 : setup.watchOf(reading.front().uid()).catchUp();
}

QSet<QString> VarnelSetupCards::firstReadRooms(const VarnelSetup& setup)
{
    QSet<QString> uids;
    for (const collection::Collection& c : readers(setup))
        uids.insert(c.uid());
    // Without readers there is nothing to narrow the set-up to, so the answer is empty at once.
    if (uids.isEmpty())
        return {};
    // Being a set, it holds a chat that several readers read just once, in no particular order.
    QSet<QString> rooms;
    for (const QString& room : setup.only(uids)->roomsRead())
        rooms.insert(room);
    return rooms;
}

// The order of the tests matters: the set-up and its baseline are shared pointers or the like that
// may be null, and each is tested before it is followed. A set-up without a baseline has no saved
// cadence to differ from, so the answer is false.
bool VarnelSetupCards::showsCadence(const VarnelSetupStep& step)
{
    const VarnelSetup* setup = step.setup.get();
    return setup && step.isChange && step.shows(VarnelSetupPart::keeping) && setup->keepsAny() && setup->baseline
           && setup->baseline->agent.cadence() != setup->agent.cadence();
}

QVariantMap VarnelSetupCards::firstCard(const VarnelSetup& setup, const std::optional<std::map<QString, std::int64_t>>& counts) const
{
    using namespace varnel_setup_cards_local;
    // A part without an intro and a part with an empty one both come back as an empty string, so
    // the sections below need a single test to fall back to their standard body text.
    const auto intro = [&](VarnelSetupPart part) {
        const auto found = setup.intros.find(part);
        return found == setup.intros.end() || found->second.isEmpty() ? QString() : found->second;
    };
    QVariantList sections;

    // Each collection gets a chip, including those that do not keep updated; "on" tells them
    // apart, so one that is off can be switched on again.
    QVariantList chips;
    for (const collection::Collection& c : setup.collections)
        chips << QVariantMap{{QStringLiteral("uid"), c.uid()}, {QStringLiteral("label"), c.name()},
                             {QStringLiteral("on"), setup.keeps(c.uid())}};
    const QString keepIntro = intro(VarnelSetupPart::keeping);
    sections << QVariantMap{{QStringLiteral("kind"), QStringLiteral("keep")},
                            {QStringLiteral("label"), t("varnel.setup.keep_section")},
                            {QStringLiteral("body"), keepIntro.isEmpty() ? t("varnel.setup.keep_body") : keepIntro},
                            {QStringLiteral("chips"), chips}};

    // The question about new records has no meaning while no collection keeps updated, so the
    // section appears and goes with the chips above it.
    if (setup.keepsAny()) {
        // Automatic only counts when a collection that keeps updated adds by itself.
        const bool automatic = std::any_of(setup.collections.begin(), setup.collections.end(), [&](const auto& c) {
            return setup.keeps(c.uid()) && setup.watchOf(c.uid()).autoAccept();
        });
        // Selection is the comparison of the option's own value with the current state, so exactly
        // one of the two options is selected. With automatic false, check_first has value false
        // and is the selected one.
        const auto option = [&](const char* title, const char* detail, bool value) {
            return QVariantMap{{QStringLiteral("title"), t(title)}, {QStringLiteral("detail"), t(detail)},
                               {QStringLiteral("value"), value}, {QStringLiteral("selected"), automatic == value}};
        };
        sections << QVariantMap{{QStringLiteral("kind"), QStringLiteral("records")},
                                {QStringLiteral("label"), t("varnel.setup.new_records_question")},
                                {QStringLiteral("options"),
                                 QVariantList{option("varnel.setup.check_first", "varnel.setup.check_first_note", false),
                                              option("varnel.setup.add_auto", "varnel.setup.add_auto_note", true)}}};
    }

    const std::vector<collection::Collection> reading = readers(setup);
    if (!reading.empty()) {
        // The card shows one figure for all readers, taken from the first of them. The same figure
        // marks the pill, feeds the estimate and picks the cost text, so these agree with each
        // other even when the readers' watches differ.
        const int catchUp = firstCatchUp(setup);
        QVariantList pills;
        // A pill is marked only on an exact match: a catch-up that is not among the offered counts
        // leaves all pills unselected, while the reach text still names the real number.
        for (const int count : dorvik::varnel::kVarnelFirstPassCatchUps)
            pills << choice(t("varnel.setup.per_chat", {QString::number(count)}), count, count == catchUp);
        QString reach;
        // What counts here is whether the map is present, not whether it has entries. An absent
        // map means the sizes are unknown, and the text then gives only the per-chat limit; an
        // empty map still yields the estimate.
        if (counts) {
            const dorvik::varnel::VarnelScopeSize size = dorvik::varnel::varnelSizeOfLatest(*counts, catchUp);
            reach = m_texts.t(QStringLiteral("varnel.setup.first_read_estimate"), {},
                      {{QStringLiteral("limit"), QString::number(catchUp)},
                       {QStringLiteral("chats"), QString::number(size.chats)},
                       {QStringLiteral("messages"), QString::number(size.messages)}});
        } else {
            reach = t("varnel.setup.first_read_reach", {QString::number(catchUp)});
        }
        const QString chatsIntro = intro(VarnelSetupPart::chats);
        // The cost line changes at 500 messages per chat: a catch-up of 100 shows first_read_cost,
        // and 500 or more shows chats_caution. chatsSection uses the same threshold for its own
        // caution, so change the two together.
        sections << QVariantMap{{QStringLiteral("kind"), QStringLiteral("farBack")},
                                {QStringLiteral("label"), t("varnel.setup.far_back_section")},
                                {QStringLiteral("body"), chatsIntro.isEmpty()
                                                             ? p("varnel.setup.chats_body", static_cast<int>(reading.size()))
                                                             : chatsIntro},
                                {QStringLiteral("pills"), pills},
                                {QStringLiteral("reach"), reach},
                                {QStringLiteral("cost"), t(catchUp < 500 ? "varnel.setup.first_read_cost" : "varnel.setup.chats_caution")}};
    } else if (!setup.collections.empty()) {
        // Reached when there are collections but each has an origin, so no chats are read at first
        // and there is no distance to choose. The section names the sources instead. A set-up with
        // no collections gets neither this section nor the one above.
        sections << QVariantMap{{QStringLiteral("kind"), QStringLiteral("fromRecords")},
                                {QStringLiteral("label"), t("varnel.setup.far_back_section")},
                                {QStringLiteral("body"), t("varnel.setup.summary_from_records",
                                                           {varnelSetupJoin(varnelSourceNames(setup), m_texts)})}};
    }
    return {{QStringLiteral("kind"), QStringLiteral("first")}, {QStringLiteral("sections"), sections}};
}

// The id tells an edit which setting a picked item's value belongs to; the ids in use are "rule",
// "catchUp" and "auto". The label shows the current choice, and the items are the alternatives
// with their values.
QVariantMap VarnelSetupCards::menuChip(const char* id, const char* icon, const QString& label, QVariantList items) const
{
    return {{QStringLiteral("kind"), QStringLiteral("menu")}, {QStringLiteral("id"), QString::fromLatin1(id)},
            {QStringLiteral("icon"), QString::fromLatin1(icon)}, {QStringLiteral("label"), label},
            {QStringLiteral("items"), items}};
}

// Builds the chats part of a collection's card. The rule menu is there in every case; the picked
// chip depends on the rule, and the catch-up menu on the frame and on where the first records come
// from.
QVariantMap VarnelSetupCards::chatsSection(const VarnelSetup& setup, const collection::Collection& collection, bool framed,
                                           const QVariantList& picked) const
{
    using namespace varnel_setup_cards_local;
    const ExtractionWatch& watch = setup.watchOf(collection.uid());
    QVariantMap section{{QStringLiteral("part"), QStringLiteral("chats")}};
    // Only a first read starts from another collection's records.
    const auto origin = setup.origins.find(collection.uid());
    // Both conditions are needed: an origin on a set-up that no longer fills is ignored, and the
    // collection is then treated as one that reads chats, with its catch-up menu.
    const bool fromRecords = setup.fills && origin != setup.origins.end();
    if (fromRecords) {
        section.insert(QStringLiteral("fromLabel"), t("varnel.setup.from_records", {origin->second.name()}));
        section.insert(QStringLiteral("fromNote"), t("varnel.setup.from_records_note", {origin->second.name()}));
    }
    QVariantList rules;
    for (const ExtractionWatchRule rule : extraction::kAllExtractionWatchRules)
        rules << QVariantMap{{QStringLiteral("label"), m_choices.rule(rule)}, {QStringLiteral("value"), extraction::value(rule)}};
    QVariantList chips{menuChip("rule", "forum", m_choices.rule(watch.rule()), rules)};
    // The chip of picked chats makes sense only for rules that name rooms. It carries the rule's
    // value as well, so its user can tell which rule the listed rooms serve.
    if (picksRooms(watch.rule()))
        chips << QVariantMap{{QStringLiteral("kind"), QStringLiteral("picked")},
                             {QStringLiteral("id"), QStringLiteral("picked")},
                             {QStringLiteral("label"), m_choices.picks(watch)},
                             {QStringLiteral("rule"), extraction::value(watch.rule())},
                             {QStringLiteral("rooms"), picked}};
    // The catch-up is offered only on a framed card, and not when the first records come from
    // another collection. Of the five counts, a first read offers 50, 100, 500 and 1000; otherwise
    // 0 is offered too.
    if (framed && !fromRecords) {
        QVariantList counts;
        for (const int count : {0, 50, 100, 500, 1000}) {
            // A first read always goes back some way.
            if (count == 0 && setup.fills)
                continue;
            counts << QVariantMap{{QStringLiteral("label"), m_choices.catchUp(count)}, {QStringLiteral("value"), count}};
        }
        chips << menuChip("catchUp", "history", m_choices.catchUpChip(watch.catchUp()), counts);
    }
    section.insert(QStringLiteral("chips"), chips);
    // The warning is about the size of a first read, so a set-up that does not fill shows none
    // even at 1000. On a filling one, 100 shows nothing and 500 shows the caution.
    if (framed && !fromRecords && setup.fills && watch.catchUp() >= 500)
        section.insert(QStringLiteral("caution"), t("varnel.setup.chats_caution"));
    return section;
}

// The toggles and the cost line come from the same effective policy, so a cost is named for
// exactly those file kinds whose toggle is on.
QVariantMap VarnelSetupCards::readingSection(const VarnelSetup& setup, const collection::Collection& collection) const
{
    const collection::MediaPolicy policy = varnelEffectiveMedia(setup, collection);
    const auto toggle = [&](const char* kind, const char* label, const char* icon, bool on) {
        return QVariantMap{{QStringLiteral("kind"), QString::fromLatin1(kind)}, {QStringLiteral("label"), t(label)},
                           {QStringLiteral("icon"), QString::fromLatin1(icon)}, {QStringLiteral("on"), on}};
    };
    // The costs are added in a fixed order: voice, photo, document. With audio and pdf on, the
    // list has two entries joined by one dot; with all three off it stays empty and the cost text
    // becomes an empty string.
    QStringList costs;
    if (policy.audio)
        costs << t("varnel.setup.cost_voice");
    if (policy.image)
        costs << t("varnel.setup.cost_photo");
    if (policy.pdf)
        costs << t("varnel.setup.cost_document");
    return {{QStringLiteral("part"), QStringLiteral("reading")},
            {QStringLiteral("toggles"), QVariantList{toggle("audio", "varnel.setup.voice_notes", "mic", policy.audio),
                                                     toggle("image", "varnel.setup.photos", "photo", policy.image),
                                                     toggle("pdf", "varnel.setup.documents", "description", policy.pdf)}},
            {QStringLiteral("cost"), costs.isEmpty() ? QString() : t("varnel.setup.files_cost", {costs.join(QStringLiteral(" · "))})}};
}

QVariantMap VarnelSetupCards::collectionCard(const VarnelSetup& setup, const std::vector<VarnelSetupPart>& parts,
                                             const collection::Collection& collection, bool framed, const QVariantList& picked) const
{
    const QString uid = collection.uid();
    const bool keeps = setup.keeps(uid);
    QStringList notes;
    QVariantList sections;
    for (const VarnelSetupPart part : parts) {
        // The note is taken before the part is handled, so a reason is shown even when its part
        // adds no section, as with keeping on a collection that does not keep updated. Reasons are
        // stored per collection and part, and follow the order of the parts.
        if (const auto note = setup.reasons.find({uid, part}); note != setup.reasons.end() && !note->second.isEmpty())
            notes << note->second;
        // There is no default branch: a part added to the enum needs its own case here, or it
        // would contribute at most a note.
        switch (part) {
        case VarnelSetupPart::keeping: {
            // This break leaves only the switch; the loop goes on with the next part.
            if (!keeps)
                break;
            const bool automatic = setup.watchOf(uid).autoAccept();
            const QVariantList items{
                QVariantMap{{QStringLiteral("label"), t("varnel.setup.check_first")},
                            {QStringLiteral("note"), t("varnel.setup.check_first_note")}, {QStringLiteral("value"), false}},
                QVariantMap{{QStringLiteral("label"), t("varnel.setup.add_auto")},
                            {QStringLiteral("note"), t("varnel.setup.add_auto_note")}, {QStringLiteral("value"), true}}};
            // Icon and label follow the same flag as the two item values, so the chip shows the
            // item now in force: true gives "bolt" with add_auto, false gives "fact_check" with
            // check_first.
            sections << QVariantMap{{QStringLiteral("part"), QStringLiteral("keeping")},
                                    {QStringLiteral("chips"),
                                     QVariantList{menuChip("auto", automatic ? "bolt" : "fact_check",
                                                           t(automatic ? "varnel.setup.add_auto" : "varnel.setup.check_first"), items)}}};
            break;
        }
        case VarnelSetupPart::chats:
            sections << chatsSection(setup, collection, framed, picked);
            break;
        case VarnelSetupPart::reading:
            sections << readingSection(setup, collection);
            break;
        }
    }
    // showKeep says whether the keep switch is drawn, and keeps says how it stands. They are
    // separate because a collection that does not keep updated still needs the switch to be turned
    // on.
    return {{QStringLiteral("kind"), QStringLiteral("collection")},
            {QStringLiteral("uid"), uid},
            {QStringLiteral("name"), collection.name()},
            {QStringLiteral("framed"), framed},
            {QStringLiteral("showKeep"), framed && std::find(parts.begin(), parts.end(), VarnelSetupPart::keeping) != parts.end()},
            {QStringLiteral("keeps"), keeps},
            {QStringLiteral("note"), notes.join(QLatin1Char(' '))},
            {QStringLiteral("sections"), sections}};
}

QVariantMap VarnelSetupCards::cadenceCard(const VarnelSetup& setup) const
{
    using namespace varnel_setup_cards_local;
    QVariantList pills;
    for (const extraction::ExtractionCadence cadence : extraction::kAllExtractionCadences) {
        // The pill's value is in whole hours, by integer division: a cadence of 360 minutes gives
        // 6, which also picks the plural form. Selection compares the cadences themselves, not the
        // hours.
        const int hours = extraction::cadenceMinutes(cadence) / 60;
        pills << choice(p("varnel.setup.every", hours), hours, cadence == setup.agent.cadence());
    }
    return {{QStringLiteral("kind"), QStringLiteral("cadence")},
            {QStringLiteral("question"), t("varnel.setup.cadence_question")},
            {QStringLiteral("pills"), pills},
            {QStringLiteral("caution"), t("varnel.setup.cadence_caution")}};
}

// Of the two extra inputs, the counts serve only the first card and picked only the change cards.
// In a change, picked is called once per collection, so it must hold a callable then.
QVariantList VarnelSetupCards::openCards(const VarnelSetupStep& step, const std::optional<std::map<QString, std::int64_t>>& counts,
                                         const std::function<QVariantList(const QString& uid)>& picked) const
{
    if (!step.setup)
        return {};
    const VarnelSetup& setup = *step.setup;
    if (!step.isChange)
        return {firstCard(setup, counts)};
    QVariantList cards;
    for (const collection::Collection& c : setup.collections)
        cards << collectionCard(setup, step.parts, c, true, picked(c.uid()));
    if (showsCadence(step))
        cards << cadenceCard(setup);
    // The caution needs both tests: the change must cover keeping, and at least one collection
    // must still keep updated. Switching the last one off removes the caution, and the cadence
    // card with it.
    if (step.shows(VarnelSetupPart::keeping) && setup.keepsAny())
        cards << QVariantMap{{QStringLiteral("kind"), QStringLiteral("caution")}, {QStringLiteral("text"), t("varnel.setup.keep_caution")}};
    return cards;
}

} // namespace pellum::assistant
