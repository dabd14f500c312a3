#pragma once

#include "services/collection/models/Collection.h"
#include "services/collection/models/MediaPolicy.h"
#include "services/dorvik/models/DorvikJson.h"
#include "services/dorvik/varnel/models/VarnelQuestion.h"
#include "services/extraction/models/ExtractionAgent.h"
#include "services/extraction/models/ExtractionJson.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace pellum::dorvik::varnel {

//! \brief The parts of a set-up, in the order every text and loop uses.
enum class VarnelSetupPart { reading, chats, keeping };
inline constexpr std::array kVarnelSetupParts{VarnelSetupPart::reading, VarnelSetupPart::chats,
                                              VarnelSetupPart::keeping};
//! What the part covers, as the texts for the model name it.
QString label(VarnelSetupPart part);
//! "reading", "chats", "keeping".
QString nameOf(VarnelSetupPart part);

//! The first-read choices of past messages per chat.
inline constexpr std::array kVarnelFirstPassCatchUps{50, 100, 500, 1000};
//! The value of \a choices nearest to \a value; on a tie the earlier one.
int varnelNearest(int value, const std::vector<int>& choices);
//! varnelNearest over the first-read choices.
int varnelNearestCatchUp(int value);

//! \brief What the collection design proposes for one planned collection.
struct VarnelSetupPreset
{
    collection::MediaPolicy media;
    extraction::ExtractionWatchRule rule = extraction::ExtractionWatchRule::all;
    //! The picked chats for `selected`, the excluded ones for `except`, else empty.
    QStringList roomIds;
    int catchUp = 100;
    bool keep = false;
    std::optional<QString> whyChats;
    std::optional<QString> whyFiles;
    std::optional<collection::Collection> fromRecordsOf;
};

//! The preset of one planned collection's `setup` object (with its "room_ids" and the plan's
//! "how_far_back" added), its origin collection and the rooms the design was limited to
//! (empty: not limited).
VarnelSetupPreset varnelSetupPreset(const Json& setup, std::optional<collection::Collection> fromRecordsOf,
                                    const QStringList& allowedRooms);

class VarnelSetupStep;
using VarnelSetupStepPtr = std::shared_ptr<VarnelSetupStep>;
class VarnelSetup;
using VarnelSetupPtr = std::shared_ptr<VarnelSetup>;

//! \brief The in-memory draft of how collections are filled from the chats: which chats each
//! reads and how far back, which files it looks inside, whether it is kept updated, how its
//! new records go in and how often new messages are checked. Saved only by the set-up flow.
//!
//! Every change goes through `edit`, which tells `changed` once afterwards. Each covered
//! collection has a watch in `agent`.
class VarnelSetup final : public QObject
{
    Q_OBJECT

public:
    //! The state `markBaseline` takes, against which changes are found.
    struct Baseline
    {
        extraction::ExtractionAgent agent;
        std::map<QString, bool> keep;
        std::map<QString, collection::MediaPolicy> media;
    };

    //! The rest of a setup besides its agent.
    struct Make
    {
        std::vector<collection::Collection> collections;
        std::vector<QString> direct;
        bool fills = false;
        QSet<QString> fresh;
        std::vector<QString> groups;
        std::map<VarnelSetupPart, QString> intros;
        std::map<QString, collection::MediaPolicy> media;
        std::map<QString, QString> names;
        //! Unset: each collection's watch's `active` flag.
        std::optional<std::map<QString, bool>> keep;
        //! The time the edits set; unset: the system clock.
        extraction::WallClock now;
    };

    static VarnelSetupPtr make(extraction::ExtractionAgent agent, Make make);

    std::vector<collection::Collection> collections;
    bool fills = false;
    std::map<QString, collection::MediaPolicy> media;
    extraction::ExtractionAgent agent;
    std::map<QString, bool> keep;
    std::vector<QString> groups;
    std::vector<QString> direct;
    std::map<QString, QString> names;
    std::map<VarnelSetupPart, QString> intros;
    QSet<QString> fresh;
    std::map<QString, collection::Collection> origins;
    std::map<std::pair<QString, VarnelSetupPart>, QString> reasons;
    std::optional<Baseline> baseline;
    extraction::WallClock now;

    //! The latest set-up step shown for this setup (not a change step); none when none was
    //! shown or its cards are gone.
    VarnelSetupStepPtr step() const { return m_step.lock(); }
    void setStep(const VarnelSetupStepPtr& step) { m_step = step; }

    //! Runs \a change, then tells `changed` once.
    void edit(const std::function<void(VarnelSetup&)>& change);

    //! The agent's watch of \a uid; StateError without one.
    const extraction::ExtractionWatch& watchOf(const QString& uid) const;
    bool keeps(const QString& uid) const;
    bool keepsAny() const;
    //! The name of a chat: its known name, else its id.
    QString nameOfRoom(const QString& roomId) const;

    void setAutoAccept(const QString& uid, bool flag);
    void setCatchUp(const QString& uid, int count);
    void setKeep(const QString& uid, bool flag);
    //! `all`, `groups` or `individuals`; `selected` and `except` go through setPicks.
    void setRule(const QString& uid, extraction::ExtractionWatchRule rule);
    //! \a chats in order: room id and name.
    void setPicks(const QString& uid, const std::vector<std::pair<QString, QString>>& chats,
                  extraction::ExtractionWatchRule rule = extraction::ExtractionWatchRule::selected);
    void addChats(const QString& uid, const std::vector<std::pair<QString, QString>>& chats);
    void setMedia(const QString& uid, const collection::MediaPolicy& policy);
    void setCadence(extraction::ExtractionCadence cadence);

    void markBaseline();
    //! The parts that differ from the baseline, in canonical order; empty without one.
    std::vector<VarnelSetupPart> changedParts() const;
    bool changedKeep(const QString& uid) const;
    bool changedChats(const QString& uid) const;
    bool changedMedia(const QString& uid) const;

    //! A new setup of the collections among \a uids, without baseline and step.
    VarnelSetupPtr only(const QSet<QString>& uids) const;
    //! One collection's settings of \a source, as one change.
    void carryFrom(const VarnelSetup& source, const QString& uid);
    //! The design's proposal for one collection, each step its own change.
    void applyPreset(const QString& uid, const VarnelSetupPreset& preset);
    //! The step becomes \a earlier's step, unless that is none.
    void followOn(const VarnelSetup& earlier);
    //! The rooms the covered collections read, in order.
    std::vector<QString> roomsRead() const;

signals:
    void changed();

private:
    VarnelSetup(extraction::ExtractionAgent agent, Make make);
    std::weak_ptr<VarnelSetupStep> m_step;
};

//! \brief One version of a step shown for a setup. Versions form a chain (`earlier`,
//! `later`); each is shown as a card of its own, and the older ones fold away once the
//! newest is settled. Every change of `open`, `locked` or `parked` tells this version and
//! every earlier one.
class VarnelSetupStep final : public QObject, public VarnelShownAgain
{
    Q_OBJECT

public:
    //! One exchange of the chain: the assistant's answer and what the user wrote.
    struct Round
    {
        std::optional<QString> reply;
        std::optional<QString> words;
        bool operator==(const Round&) const = default;
    };

    //! A new version. Without \a earlier: none for a change step, else the setup's step;
    //! a set-up step becomes the setup's step.
    static VarnelSetupStepPtr make(VarnelSetupPtr setup, std::vector<VarnelSetupPart> parts,
                                   VarnelSetupStepPtr earlier = nullptr, bool isChange = false,
                                   std::optional<QString> reply = std::nullopt);

    VarnelSetupPtr setup;
    std::vector<VarnelSetupPart> parts;
    bool isChange = false;
    VarnelSetupStepPtr earlier;
    std::optional<QString> reply;
    std::optional<QString> words;
    bool open = true;
    bool locked = false;
    bool parked = false;

    VarnelSetupStepPtr later() const { return m_later.lock(); }
    bool shows(VarnelSetupPart part) const;

    void lock();
    void close(bool parked = false);
    //! Tells this version, then each earlier one.
    void tellChanged();
    //! The newest version of the chain.
    VarnelSetupStepPtr latest();
    //! The newest version is closed and not parked.
    bool isSettled();
    //! A later version exists and the chain is settled.
    bool isFolded();
    std::vector<Round> rounds() const;

    bool hasEarlierVersion() const override { return earlier != nullptr; }
    void appendSaid(const QString& said) override;

signals:
    void changed();

private:
    VarnelSetupStep() = default;
    std::weak_ptr<VarnelSetupStep> m_later;
    std::weak_ptr<VarnelSetupStep> m_self;
};

} // namespace pellum::dorvik::varnel
