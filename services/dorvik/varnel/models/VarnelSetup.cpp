#include "services/dorvik/varnel/models/VarnelSetup.h"

#include "core/errors/Errors.h"
#include "services/extraction/models/AutopilotEdits.h"

#include <algorithm>
#include <cstdlib>

namespace pellum::dorvik::varnel {
namespace varnel_setup_local {

using extraction::AutopilotEdits;
using extraction::ExtractionWatchRule;

std::vector<QString> idsOf(const std::vector<std::pair<QString, QString>>& chats)
{
    std::vector<QString> ids;
    ids.reserve(chats.size());
    for (const auto& chat : chats)
        ids.push_back(chat.first);
    return ids;
}

std::optional<QString> trimmedText(const Json& object, const char* key)
{
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(object[key].get<std::string>()).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QStringList textsOf(const Json& object, const char* key)
{
    QStringList out;
    if (!object.is_object() || !object.contains(key) || !object[key].is_array())
        return out;
    for (const Json& item : object[key]) {
        if (item.is_string())
            out << QString::fromStdString(item.get<std::string>());
    }
    return out;
}

} // namespace varnel_setup_local

using namespace varnel_setup_local;

QString label(VarnelSetupPart part)
{
    switch (part) {
    case VarnelSetupPart::reading:
        return QStringLiteral("which files each collection looks inside");
    case VarnelSetupPart::chats:
        return QStringLiteral("which chats each collection reads, and how far back");
    case VarnelSetupPart::keeping:
        return QStringLiteral(
            "which collections are kept updated from new messages, how their new records go in, and how often");
    }
    return {};
}

QString nameOf(VarnelSetupPart part)
{
    switch (part) {
    case VarnelSetupPart::reading:
        return QStringLiteral("reading");
    case VarnelSetupPart::chats:
        return QStringLiteral("chats");
    case VarnelSetupPart::keeping:
        return QStringLiteral("keeping");
    }
    return {};
}

int varnelNearest(int value, const std::vector<int>& choices)
{
    if (choices.empty())
        return value;
    int best = choices.front();
    for (int choice : choices) {
        if (std::abs(static_cast<long long>(choice) - value) < std::abs(static_cast<long long>(best) - value))
            best = choice;
    }
    return best;
}

int varnelNearestCatchUp(int value)
{
    return varnelNearest(value, std::vector<int>(kVarnelFirstPassCatchUps.begin(), kVarnelFirstPassCatchUps.end()));
}

VarnelSetupPreset varnelSetupPreset(const Json& setup, std::optional<collection::Collection> fromRecordsOf,
                                    const QStringList& allowedRooms)
{
    const QStringList look = textsOf(setup, "look_inside");
    QStringList ids;
    for (const QString& id : textsOf(setup, "room_ids")) {
        if (allowedRooms.isEmpty() || allowedRooms.contains(id))
            ids << id;
    }
    const QString chats = setup.is_object() && setup.contains("chats") && setup["chats"].is_string()
        ? QString::fromStdString(setup["chats"].get<std::string>())
        : QString();

    VarnelSetupPreset preset;
    if (!allowedRooms.isEmpty())
        preset.rule = ExtractionWatchRule::selected;
    else if (chats == QLatin1String("groups"))
        preset.rule = ExtractionWatchRule::groups;
    else if (chats == QLatin1String("one_to_one"))
        preset.rule = ExtractionWatchRule::individuals;
    else if (chats == QLatin1String("picked") && !ids.isEmpty())
        preset.rule = ExtractionWatchRule::selected;
    else if (chats == QLatin1String("all_except") && !ids.isEmpty())
        preset.rule = ExtractionWatchRule::except;
    else
        preset.rule = ExtractionWatchRule::all;

    preset.media.image = look.contains(QStringLiteral("photos"));
    preset.media.audio = look.contains(QStringLiteral("voice_notes"));
    preset.media.pdf = look.contains(QStringLiteral("documents"));

    if (preset.rule == ExtractionWatchRule::selected)
        preset.roomIds = ids.isEmpty() ? allowedRooms : ids;
    else if (preset.rule == ExtractionWatchRule::except)
        preset.roomIds = ids;

    int howFarBack = 100;
    if (setup.is_object() && setup.contains("how_far_back") && setup["how_far_back"].is_number())
        howFarBack = static_cast<int>(std::clamp(setup["how_far_back"].get<double>(), -1e9, 1e9));
    preset.catchUp = varnelNearestCatchUp(howFarBack);
    preset.keep = setup.is_object() && setup.contains("keep_up_to_date") && setup["keep_up_to_date"].is_boolean()
        && setup["keep_up_to_date"].get<bool>();
    preset.whyChats = trimmedText(setup, "why_chats");
    preset.whyFiles = trimmedText(setup, "why_files");
    preset.fromRecordsOf = std::move(fromRecordsOf);
    return preset;
}

// --- VarnelSetup ---

VarnelSetup::VarnelSetup(extraction::ExtractionAgent agent, Make make)
    : collections(std::move(make.collections)), fills(make.fills), media(std::move(make.media)), agent(std::move(agent)),
      groups(std::move(make.groups)), direct(std::move(make.direct)), names(std::move(make.names)),
      intros(std::move(make.intros)), fresh(std::move(make.fresh)),
      now(make.now ? std::move(make.now) : extraction::systemWallClock())
{
    if (make.keep) {
        keep = std::move(*make.keep);
    } else {
        for (const collection::Collection& c : collections) {
            const extraction::ExtractionWatch* watch = this->agent.watchFor(c.uid());
            keep[c.uid()] = watch && watch->active();
        }
    }
}

VarnelSetupPtr VarnelSetup::make(extraction::ExtractionAgent agent, Make make)
{
    return VarnelSetupPtr(new VarnelSetup(std::move(agent), std::move(make)));
}

void VarnelSetup::edit(const std::function<void(VarnelSetup&)>& change)
{
    change(*this);
    emit changed();
}

const extraction::ExtractionWatch& VarnelSetup::watchOf(const QString& uid) const
{
    const extraction::ExtractionWatch* watch = agent.watchFor(uid);
    if (!watch)
        throw StateError("The setup has no watch of collection " + uid.toStdString());
    return *watch;
}

bool VarnelSetup::keeps(const QString& uid) const
{
    const auto found = keep.find(uid);
    return found != keep.end() && found->second;
}

bool VarnelSetup::keepsAny() const
{
    return std::any_of(collections.begin(), collections.end(),
                       [this](const collection::Collection& c) { return keeps(c.uid()); });
}

QString VarnelSetup::nameOfRoom(const QString& roomId) const
{
    const auto found = names.find(roomId);
    return found == names.end() ? roomId : found->second;
}

void VarnelSetup::setAutoAccept(const QString& uid, bool flag)
{
    edit([&](VarnelSetup& s) { s.agent = AutopilotEdits::withAutoAccept(s.agent, uid, flag); });
}

void VarnelSetup::setCatchUp(const QString& uid, int count)
{
    edit([&](VarnelSetup& s) { s.agent = AutopilotEdits::withCatchUp(s.agent, uid, s.direct, s.groups, count, s.now); });
}

void VarnelSetup::setKeep(const QString& uid, bool flag)
{
    edit([&](VarnelSetup& s) { s.keep[uid] = flag; });
}

void VarnelSetup::setRule(const QString& uid, extraction::ExtractionWatchRule rule)
{
    edit([&](VarnelSetup& s) { s.agent = AutopilotEdits::withRule(s.agent, uid, rule, s.direct, s.groups, s.now); });
}

void VarnelSetup::setPicks(const QString& uid, const std::vector<std::pair<QString, QString>>& chats,
                           extraction::ExtractionWatchRule rule)
{
    edit([&](VarnelSetup& s) {
        for (const auto& [id, name] : chats)
            s.names[id] = name;
        s.agent = AutopilotEdits::withPicks(s.agent, uid, s.direct, s.groups, idsOf(chats), rule, s.now);
    });
}

void VarnelSetup::addChats(const QString& uid, const std::vector<std::pair<QString, QString>>& chats)
{
    edit([&](VarnelSetup& s) {
        for (const auto& [id, name] : chats)
            s.names[id] = name;
        for (const auto& chat : chats)
            s.agent = AutopilotEdits::addChat(s.agent, uid, chat.first, s.direct, s.groups, s.now);
    });
}

void VarnelSetup::setMedia(const QString& uid, const collection::MediaPolicy& policy)
{
    edit([&](VarnelSetup& s) { s.media[uid] = policy; });
}

void VarnelSetup::setCadence(extraction::ExtractionCadence cadence)
{
    edit([&](VarnelSetup& s) { s.agent = s.agent.copyWith({.cadence = cadence}); });
}

void VarnelSetup::markBaseline()
{
    baseline = Baseline{agent, keep, media};
}

bool VarnelSetup::changedMedia(const QString& uid) const
{
    if (!baseline)
        return false;
    const auto before = baseline->media.find(uid);
    const auto after = media.find(uid);
    const bool hadBefore = before != baseline->media.end();
    const bool hasAfter = after != media.end();
    if (!hadBefore && !hasAfter)
        return false;
    if (hadBefore != hasAfter)
        return true;
    return !(before->second == after->second);
}

bool VarnelSetup::changedChats(const QString& uid) const
{
    if (!baseline)
        return false;
    const extraction::ExtractionWatch* before = baseline->agent.watchFor(uid);
    const extraction::ExtractionWatch* after = agent.watchFor(uid);
    if (!before || !after)
        return false;
    if (before->rule() != after->rule() || before->catchUp() != after->catchUp())
        return true;
    const QStringList a = before->roomIds();
    const QStringList b = after->roomIds();
    return QSet<QString>(a.begin(), a.end()) != QSet<QString>(b.begin(), b.end());
}

bool VarnelSetup::changedKeep(const QString& uid) const
{
    if (!baseline)
        return false;
    const auto kept = baseline->keep.find(uid);
    const bool keptBefore = kept != baseline->keep.end() && kept->second;
    if (keptBefore != keeps(uid))
        return true;
    const extraction::ExtractionWatch* before = baseline->agent.watchFor(uid);
    const extraction::ExtractionWatch* after = agent.watchFor(uid);
    const std::optional<bool> was = before ? std::optional<bool>(before->autoAccept()) : std::nullopt;
    const std::optional<bool> is = after ? std::optional<bool>(after->autoAccept()) : std::nullopt;
    return was != is;
}

std::vector<VarnelSetupPart> VarnelSetup::changedParts() const
{
    std::vector<VarnelSetupPart> parts;
    if (!baseline)
        return parts;
    auto any = [this](bool (VarnelSetup::*changedOf)(const QString&) const) {
        return std::any_of(collections.begin(), collections.end(),
                           [&](const collection::Collection& c) { return (this->*changedOf)(c.uid()); });
    };
    if (any(&VarnelSetup::changedMedia))
        parts.push_back(VarnelSetupPart::reading);
    if (any(&VarnelSetup::changedChats))
        parts.push_back(VarnelSetupPart::chats);
    if (baseline->agent.cadence() != agent.cadence() || any(&VarnelSetup::changedKeep))
        parts.push_back(VarnelSetupPart::keeping);
    return parts;
}

VarnelSetupPtr VarnelSetup::only(const QSet<QString>& uids) const
{
    Make make;
    std::map<QString, bool> keptFlags;
    for (const collection::Collection& c : collections) {
        if (!uids.contains(c.uid()))
            continue;
        make.collections.push_back(c);
        if (const auto found = media.find(c.uid()); found != media.end())
            make.media[c.uid()] = found->second;
        keptFlags[c.uid()] = keeps(c.uid());
    }
    make.keep = std::move(keptFlags);
    make.direct = direct;
    make.groups = groups;
    make.intros = intros;
    make.fills = fills;
    make.names = names;
    make.fresh = fresh & uids;
    make.now = now;
    VarnelSetupPtr out = VarnelSetup::make(agent, std::move(make));
    for (const auto& [key, reason] : reasons) {
        if (uids.contains(key.first))
            out->reasons[key] = reason;
    }
    for (const auto& [uid, origin] : origins) {
        if (uids.contains(uid))
            out->origins.emplace(uid, origin);
    }
    return out;
}

void VarnelSetup::carryFrom(const VarnelSetup& source, const QString& uid)
{
    edit([&](VarnelSetup& s) {
        if (const auto found = source.media.find(uid); found != source.media.end())
            s.media[uid] = found->second;
        if (const extraction::ExtractionWatch* theirs = source.agent.watchFor(uid)) {
            std::vector<extraction::ExtractionWatch> watches;
            for (const extraction::ExtractionWatch& watch : s.agent.collections())
                watches.push_back(watch.collection() == uid ? *theirs : watch);
            s.agent = s.agent.copyWith({.collections = std::move(watches), .cadence = source.agent.cadence()});
        }
        s.keep[uid] = source.keeps(uid);
        for (const auto& [id, name] : source.names)
            s.names[id] = name;
        for (VarnelSetupPart part : kVarnelSetupParts) {
            if (const auto found = source.reasons.find({uid, part}); found != source.reasons.end())
                s.reasons[{uid, part}] = found->second;
        }
    });
}

void VarnelSetup::applyPreset(const QString& uid, const VarnelSetupPreset& preset)
{
    setMedia(uid, preset.media);
    const bool picks = preset.rule == ExtractionWatchRule::selected || preset.rule == ExtractionWatchRule::except;
    if (picks && !preset.roomIds.isEmpty()) {
        std::vector<std::pair<QString, QString>> chats;
        for (const QString& id : preset.roomIds)
            chats.emplace_back(id, nameOfRoom(id));
        setPicks(uid, chats, preset.rule);
    } else if (!picks) {
        setRule(uid, preset.rule);
    }
    setCatchUp(uid, preset.catchUp);
    setKeep(uid, preset.keep);
    edit([&](VarnelSetup& s) {
        if (preset.whyChats)
            s.reasons[{uid, VarnelSetupPart::chats}] = *preset.whyChats;
        if (preset.whyFiles)
            s.reasons[{uid, VarnelSetupPart::reading}] = *preset.whyFiles;
    });
    if (preset.fromRecordsOf) {
        edit([&](VarnelSetup& s) {
            s.origins.erase(uid);
            s.origins.emplace(uid, *preset.fromRecordsOf);
        });
    }
}

void VarnelSetup::followOn(const VarnelSetup& earlier)
{
    if (VarnelSetupStepPtr theirs = earlier.step())
        m_step = theirs;
}

std::vector<QString> VarnelSetup::roomsRead() const
{
    std::vector<QString> out;
    for (const collection::Collection& c : collections) {
        const extraction::ExtractionWatch* watch = agent.watchFor(c.uid());
        if (!watch)
            continue;
        for (const QString& room : AutopilotEdits::chatsFor(*watch, direct, groups)) {
            if (std::find(out.begin(), out.end(), room) == out.end())
                out.push_back(room);
        }
    }
    return out;
}

// --- VarnelSetupStep ---

VarnelSetupStepPtr VarnelSetupStep::make(VarnelSetupPtr setup, std::vector<VarnelSetupPart> parts,
                                         VarnelSetupStepPtr earlier, bool isChange, std::optional<QString> reply)
{
    VarnelSetupStepPtr step(new VarnelSetupStep());
    step->m_self = step;
    step->setup = std::move(setup);
    step->parts = std::move(parts);
    step->isChange = isChange;
    step->reply = std::move(reply);
    step->earlier = earlier ? std::move(earlier) : isChange ? nullptr : step->setup->step();
    if (step->earlier)
        step->earlier->m_later = step;
    if (!isChange)
        step->setup->setStep(step);
    return step;
}

bool VarnelSetupStep::shows(VarnelSetupPart part) const
{
    return std::find(parts.begin(), parts.end(), part) != parts.end();
}

void VarnelSetupStep::lock()
{
    locked = true;
    tellChanged();
}

void VarnelSetupStep::close(bool parkedNow)
{
    open = false;
    parked = parkedNow;
    tellChanged();
}

void VarnelSetupStep::tellChanged()
{
    emit changed();
    if (earlier)
        earlier->tellChanged();
}

VarnelSetupStepPtr VarnelSetupStep::latest()
{
    VarnelSetupStepPtr step = m_self.lock();
    while (VarnelSetupStepPtr next = step->later())
        step = next;
    return step;
}

bool VarnelSetupStep::isSettled()
{
    const VarnelSetupStepPtr newest = latest();
    return !newest->open && !newest->parked;
}

bool VarnelSetupStep::isFolded()
{
    return later() != nullptr && isSettled();
}

std::vector<VarnelSetupStep::Round> VarnelSetupStep::rounds() const
{
    std::vector<Round> out = earlier ? earlier->rounds() : std::vector<Round>{};
    if (words) {
        const VarnelSetupStepPtr next = later();
        out.push_back(Round{next ? next->reply : std::nullopt, words});
    }
    return out;
}

void VarnelSetupStep::appendSaid(const QString& said)
{
    reply = reply && !reply->isEmpty() ? *reply + QStringLiteral("\n\n") + said : said;
    tellChanged();
}

} // namespace pellum::dorvik::varnel
