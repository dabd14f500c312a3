// Set-ups of a few collections for the tests of the set-up step's rows and texts: each
// collection's watch, keep flag and files in one entry.
#pragma once

#include "services/dorvik/varnel/models/VarnelSetup.h"
#include "services/extraction/models/ExtractionAgent.h"

#include <chrono>
#include <map>
#include <vector>

namespace pellum::assistant::test {

inline const utils::Instant kSetupNow = utils::Instant(std::chrono::sys_days(std::chrono::year(2026) / 5 / 1));

//! One collection of a set-up: its name, watch and choices.
struct SetupEntry
{
    const char* name;
    extraction::ExtractionWatchRule rule = extraction::ExtractionWatchRule::all;
    int catchUp = 100;
    QStringList rooms = {};
    bool keeps = false;
    bool autoAccept = false;
    collection::MediaPolicy media = {};
};

//! A set-up of \a entries, collections "c0", "c1", … in order; chat "g1" is named
//! "Suppliers".
inline dorvik::varnel::VarnelSetupPtr setupOf(const std::vector<SetupEntry>& entries,
                                              extraction::ExtractionCadence cadence = extraction::ExtractionCadence::every6Hours)
{
    dorvik::varnel::VarnelSetup::Make make;
    std::vector<extraction::ExtractionWatch> watches;
    std::map<QString, bool> keep;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const SetupEntry& e = entries[i];
        const QString uid = QStringLiteral("c%1").arg(i);
        collection::Collection::Make c;
        c.uid = uid;
        c.organisation = QStringLiteral("org");
        c.name = QString::fromUtf8(e.name);
        make.collections.push_back(collection::Collection::make(std::move(c)));
        make.media[uid] = e.media;
        keep[uid] = e.keeps;
        extraction::ExtractionWatch::Make w;
        w.collection = uid;
        w.rule = e.rule;
        w.catchUp = e.catchUp;
        w.roomIds = e.rooms;
        w.autoAccept = e.autoAccept;
        w.startFrom = kSetupNow;
        w.addedAt = kSetupNow;
        watches.emplace_back(std::move(w));
    }
    make.keep = keep;
    make.names = {{QStringLiteral("g1"), QStringLiteral("Suppliers")}};
    make.now = [] { return kSetupNow; };
    extraction::ExtractionAgent::Make agent;
    agent.collections = std::move(watches);
    agent.cadence = cadence;
    return dorvik::varnel::VarnelSetup::make(
        extraction::ExtractionAgent("org", "user", std::move(agent), [] { return kSetupNow; }), std::move(make));
}

} // namespace pellum::assistant::test
