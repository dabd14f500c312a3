/*
 * Draws set-up steps as conversation rows and plans as set-up entries, and applies the taps made
 * on them. Cards are known by a string key, "setup:" with a serial or "plan:" with the plan's id,
 * and `editable` resolves that key again for each tap. Drawing also starts the reads of message
 * counts and chat names: the card is drawn with what is there, and the answer is stored and asks
 * for another draw. The setters do not ask for a rebuild themselves; the `changed` signals
 * connected while drawing lead to it through `changedLater`.
 */
#include "features/assistant/state/AssistantSetupStepsState.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "features/assistant/state/AssistantSetupSummaries.h"
#include "services/dorvik/varnel/models/CollectionPlan.h"
#include "services/dorvik/varnel/models/VarnelSetup.h"
#include "services/extraction/models/ExtractionAgentEnums.h"

#include <QtCore/QDebug>
#include <QtCore/QVariantMap>

#include <algorithm>

namespace pellum::assistant {

using dorvik::varnel::VarnelSetupPart;
using dorvik::varnel::VarnelSetupStep;

using extraction::ExtractionWatchRule;

// `m_cards` takes its texts from `m_ports`, because `ports` is already moved from. This needs
// `m_ports` to be declared before `m_cards` in the class.
AssistantSetupStepsState::AssistantSetupStepsState(Ports ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports)), m_cards(m_ports.texts)
{
    // Only these two are called without a test. The room ports and `editablePlanSetup` may be
    // unset and are tested on the way to their use.
    requirePorts("AssistantSetupStepsState",
                 {{"isExpanded", bool(m_ports.isExpanded)}, {"rebuild", bool(m_ports.rebuild)}});
}

// Gives a step the same key for as long as it lives. Serials only count up, so a late answer or
// tap for a step that is gone cannot reach a newer one.
QString AssistantSetupStepsState::keyOf(const std::shared_ptr<VarnelSetupStep>& step)
{
    // Steps gone since are dropped, so the map holds only steps that may still show.
    std::erase_if(m_serials, [](const auto& entry) { return entry.first.expired(); });
    std::erase_if(m_shown, [](const auto& entry) { return entry.second.step.expired(); });
    // Chat names go together with their step, so `m_shown` has to be swept before this. `mid(6)`
    // cuts off the prefix: "setup:12" gives 12. Entries under "plan:" keys stay.
    std::erase_if(m_picked, [this](const auto& entry) {
        const QString& key = entry.first.first;
        return key.startsWith(QLatin1String("setup:")) && m_shown.count(key.mid(6).toULongLong()) == 0;
    });
    // A step already known keeps its number. With `m_next` at 4, a new step becomes "setup:4" and
    // the next new one "setup:5". Watching starts only on this first call, so the step's signal is
    // connected once.
    const auto [at, added] = m_serials.try_emplace(step, m_next);
    if (added) {
        m_shown[m_next].step = step;
        ++m_next;
        watch(step);
    }
    return QStringLiteral("setup:") + QString::number(at->second);
}

void AssistantSetupStepsState::watch(const std::shared_ptr<VarnelSetupStep>& step)
{
    // The set-up may already be connected, by `planEntry` or by another step that shares it, hence
    // the unique connection there. That kind of connection needs a member function as its target,
    // not a lambda.
    connect(step.get(), &VarnelSetupStep::changed, this, &AssistantSetupStepsState::changedLater);
    if (step->setup)
        connect(step->setup.get(), &dorvik::varnel::VarnelSetup::changed, this, &AssistantSetupStepsState::changedLater,
                Qt::UniqueConnection);
}

// Folds a burst of changes into one rebuild: five signals before the event loop runs again lead to
// a single call. Queuing also keeps the rebuild from running inside the setter or the drawing code
// that caused it.
void AssistantSetupStepsState::changedLater()
{
    if (m_rebuildAsked)
        return;
    m_rebuildAsked = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the rebuild, so that a change made while it runs can ask for another
            // one.
            m_rebuildAsked = false;
            m_ports.rebuild();
        },
        Qt::QueuedConnection);
}

std::optional<AssistantRow> AssistantSetupStepsState::rowOf(const std::shared_ptr<VarnelSetupStep>& step)
{
    if (!step || !step->setup)
        return std::nullopt;
    // Taken before the fold test on purpose: a folded step shows no row, but it is now watched, so
    // its change signal can bring the row back.
    const QString key = keyOf(step);
    if (step->isFolded())
        return std::nullopt;
    const AssistantTexts& texts = m_ports.texts;
    const auto line = [](const QString& kind, const QString& text) {
        return QVariantMap{{QStringLiteral("kind"), kind}, {QStringLiteral("text"), text}};
    };
    AssistantRow row(QStringLiteral("setup"), QString(), key);
    if (step->open) {
        row.state = step->locked ? QStringLiteral("locked") : QStringLiteral("open");
        row.text = texts.t(step->isChange ? QStringLiteral("varnel.setup.change_heading") : QStringLiteral("varnel.setup.heading"));
        if (step->isChange)
            row.answer = texts.t(QStringLiteral("varnel.setup.change_body"));
        // `keyOf` has just entered the step, so `at` finds it. Only a new set-up counts messages;
        // a change of an existing one has no such read.
        const quint64 serial = m_serials.at(step);
        if (!step->isChange)
            count(serial, *step->setup);
        const dorvik::varnel::VarnelSetup& setup = *step->setup;
        // The counts are still empty while their read runs; the row is drawn again once they are
        // stored.
        row.details = m_cards.openCards(*step, m_shown[serial].counts,
                                        [&](const QString& uid) { return pickedOf(key, setup, uid); });
        return row;
    }
    // This "folded" is a step that is no longer open but still has a row, unlike `isFolded()`
    // above, which gives no row at all.
    row.state = QStringLiteral("folded");
    row.text = varnelSetupSummary(*step, texts);
    if (step->parked)
        row.text += QStringLiteral(" · ") + texts.t(QStringLiteral("varnel.setup.not_saved"));
    for (const QString& choices : varnelSetupDetails(*step, texts))
        row.details << line(QStringLiteral("line"), choices);
    // Each round adds the user's words and, if there is one, the reply: two rounds of which one
    // was answered give three lines.
    for (const VarnelSetupStep::Round& round : step->rounds()) {
        row.details << line(QStringLiteral("line"), texts.t(QStringLiteral("varnel.setup.you_wrote"), {round.words.value_or(QString())}));
        if (round.reply)
            row.details << line(QStringLiteral("line"), *round.reply);
    }
    row.expanded = m_ports.isExpanded(key);
    return row;
}

void AssistantSetupStepsState::count(quint64 serial, const dorvik::varnel::VarnelSetup& setup)
{
    Shown& shown = m_shown[serial];
    // Read once for the card's life; a failed read leaves the reach line for good.
    if (shown.counting || !m_ports.rooms || !m_ports.rooms->fetchMessageCounts)
        return;
    // Means "asked", not "running": it is never reset. Being set before the test for readers, it
    // also stops a set-up without readers from being examined on every draw.
    shown.counting = true;
    if (VarnelSetupCards::readers(setup).empty())
        return;
    Future<QHash<QString, std::int64_t>> counts = m_ports.rooms->fetchMessageCounts(VarnelSetupCards::firstReadRooms(setup));
    // The answer may come after this object or the step is gone. So the callback holds a
    // `QPointer` and the serial, not the `shown` reference, which would dangle once its entry is
    // erased.
    QPointer<AssistantSetupStepsState> self(this);
    counts.onComplete([self, counts, serial] {
        if (!self)
            return;
        // Both tests are needed, since a step can expire before the next `keyOf` sweeps its entry
        // away.
        const auto shownNow = self->m_shown.find(serial);
        if (shownNow == self->m_shown.end() || shownNow->second.step.expired())
            return;
        if (counts.hasError()) {
            qWarning().noquote() << "VARNEL: the first read's message counts failed:" << QString::fromStdString(errorText(counts.error()));
            return;
        }
        std::map<QString, std::int64_t> read;
        const QHash<QString, std::int64_t> answered = counts.result();
        for (auto it = answered.begin(); it != answered.end(); ++it)
            read.emplace(it.key(), it.value());
        shownNow->second.counts = std::move(read);
        // New counts change neither the step nor the set-up, so no signal would ask for the
        // redraw.
        self->changedLater();
    });
}

// Gives an empty map when there is no set-up, no watch for the collection or no such collection in
// the set-up. The key is the plan's, so all its collections share it and the setters tell them
// apart by uid.
QVariantMap AssistantSetupStepsState::planEntry(const dorvik::varnel::CollectionPlan& plan, const QString& uid,
                                                const std::shared_ptr<dorvik::varnel::VarnelSetup>& setup)
{
    const QString key = QStringLiteral("plan:") + plan.id;
    if (!setup || !setup->agent.watchFor(uid))
        return {};
    // Changes of the set-up, from the cards or elsewhere, draw the plan again.
    connect(setup.get(), &dorvik::varnel::VarnelSetup::changed, this, &AssistantSetupStepsState::changedLater,
            Qt::UniqueConnection);
    const auto c = std::find_if(setup->collections.begin(), setup->collections.end(),
                                [&](const collection::Collection& one) { return one.uid() == uid; });
    if (c == setup->collections.end())
        return {};
    const QVariantList picked = pickedOf(key, *setup, uid);
    // "editable" only tells the card how to draw itself; a tap is checked again by `editable`. The
    // same card builder is used twice, once for the reading part and once for the chats part.
    return {{QStringLiteral("kind"), QStringLiteral("setup")},
            {QStringLiteral("text"), QString()},
            {QStringLiteral("key"), key},
            {QStringLiteral("name"), c->name()},
            {QStringLiteral("editable"), plan.status == dorvik::varnel::CollectionPlanStatus::proposed},
            {QStringLiteral("filesTitle"), m_ports.texts.t(QStringLiteral("varnel.collection.plan.files_section"))},
            {QStringLiteral("files"), m_cards.collectionCard(*setup, {VarnelSetupPart::reading}, *c, false, picked)},
            {QStringLiteral("chatsTitle"), m_ports.texts.t(QStringLiteral("varnel.collection.plan.chats_section"))},
            {QStringLiteral("chats"), m_cards.collectionCard(*setup, {VarnelSetupPart::chats}, *c, false, picked)}};
}

// Returns the names of the picked or excluded chats from a cache kept per card and collection. A
// new list of ids starts a read, and the names arrive with a later draw.
QVariantList AssistantSetupStepsState::pickedOf(const QString& key, const dorvik::varnel::VarnelSetup& setup, const QString& uid)
{
    const extraction::ExtractionWatch& watch = setup.watchOf(uid);
    const bool picks = watch.rule() == ExtractionWatchRule::selected || watch.rule() == ExtractionWatchRule::except;
    const QStringList ids = picks ? watch.roomIds() : QStringList{};
    // The joined ids tell whether the cached names still fit: after "a,b", the list "a,b,c" is
    // read anew, and so is "b,a". A rule that picks no chats gives an empty key, equal to that of
    // a fresh entry, so it returns at once.
    const QString idsKey = ids.join(QLatin1Char(','));
    auto& [loadedKey, rooms] = m_picked[{key, uid}];
    if (loadedKey == idsKey)
        return rooms;
    // Stored before the read starts, so that redraws in the meantime do not start it again and the
    // callback can tell whether its list is still the latest. After a failed read the key stays,
    // and the next read comes only with another list.
    loadedKey = idsKey;
    if (ids.isEmpty() || !m_ports.rooms || !m_ports.rooms->fetchRoomsByIds) {
        rooms.clear();
        return rooms;
    }
    Future<std::map<QString, chat::ChatRoom>> read = m_ports.rooms->fetchRoomsByIds(QSet<QString>(ids.begin(), ids.end()));
    QPointer<AssistantSetupStepsState> self(this);
    read.onComplete([self, read, key, uid, idsKey, ids] {
        if (!self)
            return;
        const auto shown = self->m_picked.find({key, uid});
        // The card went, or a newer list of chats was asked for since.
        if (shown == self->m_picked.end() || shown->second.first != idsKey)
            return;
        // Filled in the order of the watch's ids, not that of the map; chats that were not found
        // are left out.
        QVariantList& stored = shown->second.second;
        stored.clear();
        if (!read.hasError()) {
            const std::map<QString, chat::ChatRoom> found = read.result();
            for (const QString& id : ids)
                if (const auto room = found.find(id); room != found.end())
                    stored << QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("name"), room->second.displayName()}};
        }
        self->changedLater();
    });
    // Until the read ends, the card goes on showing the names of the previous list.
    return rooms;
}

// The gate for every change: gives the set-up behind a key only while its card takes changes, else
// null. Callers must test the result each time, also after waiting for a read.
std::shared_ptr<dorvik::varnel::VarnelSetup> AssistantSetupStepsState::editable(const QString& key) const
{
    if (key.startsWith(QLatin1String("plan:")))
        return m_ports.editablePlanSetup ? m_ports.editablePlanSetup(key.mid(5)) : nullptr;
    if (!key.startsWith(QLatin1String("setup:")))
        return nullptr;
    bool ok = false;
    // `toULongLong` gives 0 for text that is not a number, so `ok` is what tells a bad key from
    // serial 0.
    const quint64 serial = key.mid(6).toULongLong(&ok);
    const auto shown = ok ? m_shown.find(serial) : m_shown.end();
    if (shown == m_shown.end())
        return nullptr;
    std::shared_ptr<VarnelSetupStep> step = shown->second.step.lock();
    if (!step || !step->open || step->locked)
        return nullptr;
    return step->setup;
}

void AssistantSetupStepsState::setKeep(const QString& key, const QString& uid, bool on)
{
    if (const auto setup = editable(key); setup && setup->agent.watchFor(uid))
        setup->setKeep(uid, on);
}

void AssistantSetupStepsState::setAutoAcceptAll(const QString& key, bool on)
{
    const auto setup = editable(key);
    if (!setup)
        return;
    // Every collection, also those not kept updated, so that keeping one later keeps the choice.
    for (const collection::Collection& c : std::vector(setup->collections))
        setup->setAutoAccept(c.uid(), on);
}

void AssistantSetupStepsState::setFirstCatchUp(const QString& key, int count)
{
    const auto& choices = dorvik::varnel::kVarnelFirstPassCatchUps;
    const auto setup = editable(key);
    if (!setup || std::find(choices.begin(), choices.end(), count) == choices.end())
        return;
    // One count goes to all the collections `readers` returns, whereas `choose` sets it for a
    // single collection.
    for (const collection::Collection& c : VarnelSetupCards::readers(*setup))
        setup->setCatchUp(c.uid(), count);
}

// The chip's name decides how `value` is read: as a bool for "auto", a rule name for "rule" and a
// number for "catchUp". Other chip names change nothing.
void AssistantSetupStepsState::choose(const QString& key, const QString& uid, const QString& chip, const QVariant& value)
{
    const auto target = editable(key);
    if (!target || !target->agent.watchFor(uid))
        return;
    dorvik::varnel::VarnelSetup& setup = *target;
    if (chip == QLatin1String("auto")) {
        setup.setAutoAccept(uid, value.toBool());
    } else if (chip == QLatin1String("rule")) {
        const QString name = value.toString();
        const auto rule = std::find_if(extraction::kAllExtractionWatchRules.begin(), extraction::kAllExtractionWatchRules.end(),
                                       [&](ExtractionWatchRule r) { return extraction::value(r) == name; });
        if (rule == extraction::kAllExtractionWatchRules.end())
            return;
        // These two rules mean nothing without chats, so the rule is not written yet; it is set
        // together with the chats when the picker closes.
        if (*rule == ExtractionWatchRule::selected || *rule == ExtractionWatchRule::except)
            pickChats(key, uid, name);
        else
            setup.setRule(uid, *rule);
    } else if (chip == QLatin1String("catchUp")) {
        const int count = value.toInt();
        // Zero is accepted only for a set-up whose `fills` is false: there 0 and 100 both pass,
        // otherwise only 100 does, and 75 passes in neither.
        const bool offered = (count == 0 && !setup.fills) || count == 50 || count == 100 || count == 500 || count == 1000;
        if (offered)
            setup.setCatchUp(uid, count);
    }
}

void AssistantSetupStepsState::pickChats(const QString& key, const QString& uid, const QString& ruleName)
{
    const auto setup = editable(key);
    if (!setup || !m_ports.rooms || !setup->agent.watchFor(uid))
        return;
    // Any name but "except" is first taken as `selected`, and the comparison below then drops the
    // ones that were not: "groups" ends there.
    const ExtractionWatchRule rule = ruleName == QLatin1String("except") ? ExtractionWatchRule::except : ExtractionWatchRule::selected;
    if (extraction::value(rule) != ruleName)
        return;
    const extraction::ExtractionWatch& watch = setup->watchOf(uid);
    // Switching between picked and excluded chats starts with none ticked.
    const QStringList current = rule == watch.rule() ? watch.roomIds() : QStringList{};
    if (current.isEmpty())
        return openPicker(key, uid, rule, {});
    // The watch holds ids but the picker starts from whole rooms, so they are read first. The step
    // can be locked or go away meanwhile, which is why the callback asks `editable` again.
    Future<std::map<QString, chat::ChatRoom>> read = m_ports.rooms->fetchRoomsByIds(QSet<QString>(current.begin(), current.end()));
    QPointer<AssistantSetupStepsState> self(this);
    read.onComplete([self, read, key, uid, rule, current] {
        if (!self || !self->editable(key))
            return;
        if (read.hasError()) {
            // Without the chats to start from the picker does not open and nothing changes.
            qWarning().noquote() << "VARNEL: the picked chats could not be read:" << QString::fromStdString(errorText(read.error()));
            return;
        }
        const std::map<QString, chat::ChatRoom> found = read.result();
        std::vector<chat::ChatRoom> initial;
        // Keeps the watch's order; a chat that was not found is simply not ticked at the start.
        for (const QString& id : current)
            if (const auto room = found.find(id); room != found.end())
                initial.push_back(room->second);
        self->openPicker(key, uid, rule, std::move(initial));
    });
}

void AssistantSetupStepsState::openPicker(const QString& key, const QString& uid, ExtractionWatchRule rule,
                                          std::vector<chat::ChatRoom> initial)
{
    const auto target = editable(key);
    if (!target)
        return;
    // Only one picker is held at a time, so an earlier one is dismissed before the new one takes
    // its place.
    if (m_picker)
        m_picker->dismiss();
    // A copy, so that setting its texts leaves the host's own room ports as they are.
    VarnelRoomPickerState::Ports ports = *m_ports.rooms;
    ports.texts = m_ports.texts;
    VarnelRoomPickerState::Options options;
    options.initial = std::move(initial);
    options.showCounts = false;
    const autopilot::AutopilotChoices choices = m_cards.choices();
    // Captures by value, because the picker calls this after the present function has returned.
    options.confirmLabel = [choices, rule](int count) { return choices.pickerConfirm(rule, count); };
    // The choice is written when the picker closes, also when the card went away meanwhile.
    std::weak_ptr<dorvik::varnel::VarnelSetup> setup = target;
    auto* picker = new VarnelRoomPickerState(
        std::move(ports), std::move(options),
        [setup, uid, rule](std::optional<std::vector<chat::ChatRoom>> chosen) {
            const auto target = setup.lock();
            // Dismissed or nothing ticked: the watch keeps its rule and chats.
            if (!target || !chosen || chosen->empty() || !target->agent.watchFor(uid))
                return;
            std::vector<std::pair<QString, QString>> picks;
            for (const chat::ChatRoom& room : *chosen)
                picks.emplace_back(room.id(), room.displayName());
            target->setPicks(uid, picks, rule);
        },
        this);
    // An older picker may report its close after a newer one was opened; the comparison keeps that
    // from clearing the newer one. `deleteLater` is used since the picker is still emitting its
    // signal here.
    connect(picker, &VarnelRoomPickerState::closed, this, [this, picker] {
        if (m_picker == picker) {
            m_picker = nullptr;
            emit chatPickerChanged();
        }
        picker->deleteLater();
    });
    m_picker = picker;
    emit chatPickerChanged();
}

void AssistantSetupStepsState::setMedia(const QString& key, const QString& uid, const QString& kind, bool on)
{
    const auto setup = editable(key);
    if (!setup || (kind != QLatin1String("audio") && kind != QLatin1String("image") && kind != QLatin1String("pdf")))
        return;
    const auto c = std::find_if(setup->collections.begin(), setup->collections.end(),
                                [&](const collection::Collection& one) { return one.uid() == uid; });
    if (c == setup->collections.end())
        return;
    // The base is the policy in effect for this collection, worked out from the set-up and the
    // collection together, so the kinds not tapped are written back as they currently apply.
    const collection::MediaPolicy now = varnelEffectiveMedia(*setup, *c);
    // A value only for the tapped kind: "pdf" switched off gives nullopt, nullopt, false.
    const auto flag = [&](const char* name) { return kind == QLatin1String(name) ? std::optional<bool>(on) : std::nullopt; };
    setup->setMedia(uid, now.copyWith(flag("audio"), flag("image"), flag("pdf")));
}

void AssistantSetupStepsState::setCadence(const QString& key, int hours)
{
    const auto setup = editable(key);
    if (!setup)
        return;
    // Cadences are compared in minutes, so 24 hours looks for one of 1440. When none matches, the
    // cadence stays as it was.
    for (const extraction::ExtractionCadence cadence : extraction::kAllExtractionCadences)
        if (extraction::cadenceMinutes(cadence) == hours * 60)
            return setup->setCadence(cadence);
}

} // namespace pellum::assistant
