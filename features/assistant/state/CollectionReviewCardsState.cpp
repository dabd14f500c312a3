/*
 * Counts how the records and changes behind a set of references stand in review, and turns the
 * counts into one card per collection. New references and notices from the followed service both
 * lead to read(), which fetches the record states asynchronously, tallies them and hands over to
 * build(). At most one fetch runs at a time; requests that arrive meanwhile are remembered and
 * answered by a further read. A version number ties each result to the references it was read for.
 */
#include "features/assistant/state/CollectionReviewCardsState.h"

#include "core/errors/Errors.h"
#include "core/errors/RequiredPorts.h"
#include "core/utils/TextFormat.h"

#include <QtCore/QDebug>
#include <QtCore/QPointer>

#include <memory>
#include <utility>

namespace pellum::assistant {

CollectionReviewCardsState::CollectionReviewCardsState(Ports ports, QObject* parent) : QObject(parent), m_ports(std::move(ports))
{
    requirePorts("CollectionReviewCardsState", {{"statesOf", bool(m_ports.statesOf)},
                                                {"pendingChanges", bool(m_ports.pendingChanges)},
                                                {"follow", bool(m_ports.follow)},
                                                {"collection", bool(m_ports.collection)}});
    // The callback holds a bare pointer to this object, so the function returned here must be
    // called before the object goes, which the destructor does.
    m_unfollow = m_ports.follow([this] { read(); });
    read();
}

CollectionReviewCardsState::~CollectionReviewCardsState()
{
    if (m_unfollow)
        m_unfollow();
}

void CollectionReviewCardsState::setRefs(std::vector<review::ReviewRef> refs)
{
    // Equal references start no read, so a view may set the same list repeatedly.
    if (refs == m_refs->refs)
        return;
    // A new set replaces the old one instead of changing it, because a running fetch still holds
    // the old set. The version is raised before reading, so that fetch's result is recognised as
    // outdated.
    m_refs = std::make_shared<const ReviewRefSet>(ReviewRefSet::of(std::move(refs)));
    ++m_refsVersion;
    read();
}

void CollectionReviewCardsState::setRefList(const QVariantList& refs)
{
    std::vector<review::ReviewRef> out;
    for (const QVariant& entry : refs) {
        const QVariantMap ref = entry.toMap();
        // A missing entry reads as an empty string and becomes no change at all, the counterpart
        // of refListOf(), which leaves the entry out.
        const QString change = ref.value(QStringLiteral("change")).toString();
        out.push_back({ref.value(QStringLiteral("record")).toString(), ref.value(QStringLiteral("collection")).toString(),
                       change.isEmpty() ? std::nullopt : std::optional<QString>(change)});
    }
    setRefs(std::move(out));
}

QVariantList CollectionReviewCardsState::refListOf(const std::vector<review::ReviewRef>& refs)
{
    QVariantList out;
    out.reserve(qsizetype(refs.size()));
    for (const review::ReviewRef& ref : refs) {
        QVariantMap map{{QStringLiteral("record"), ref.record}, {QStringLiteral("collection"), ref.collection}};
        if (ref.change)
            map.insert(QStringLiteral("change"), *ref.change);
        out << map;
    }
    return out;
}

void CollectionReviewCardsState::read()
{
    // Any number of requests during a fetch fold into one: three notices lead to a single further
    // read once it ends.
    if (m_reading) {
        m_again = true;
        return;
    }
    m_reading = true;
    m_again = false;
    const int version = m_refsVersion;
    const std::shared_ptr<const ReviewRefSet> refs = m_refs;
    if (refs->uids.isEmpty()) {
        // Nothing to read of the store: only changes count, or nothing at all.
        m_reading = false;
        m_tallies = collectionReviewTally(*refs, {}, m_ports.pendingChanges(refs->refs));
        build();
        return;
    }
    Future<QHash<QString, collection::RecordReviewState>> states = m_ports.statesOf(refs->uids);
    // The fetch may finish after this object is gone; the guarded pointer is then null and the
    // result is dropped.
    QPointer<CollectionReviewCardsState> self(this);
    states.onComplete([self, states, refs, version, count = refs->uids.size()] {
        if (!self)
            return;
        // Cleared before anything else, since the read() at the end would otherwise only set the
        // flag again and return.
        self->m_reading = false;
        if (states.hasError()) {
            // The counts shown so far stay; the next change of the review service reads again.
            qWarning().noquote() << "CollectionReviewCards: reading" << count
                                 << "records failed:" << QString::fromStdString(errorText(states.error()));
        } else if (version == self->m_refsVersion) {
            // Pending changes are asked for now and not when the fetch began, so they are as
            // recent as the states they are tallied with.
            self->m_tallies = collectionReviewTally(*refs, states.result(), self->m_ports.pendingChanges(refs->refs));
            self->build();
        } else {
            // The references changed meanwhile: what was read counts the old ones.
            self->m_again = true;
        }
        // Also reached after a failed fetch, so a request that came in meanwhile is still served.
        // A failure alone does not repeat the read.
        if (self->m_again)
            self->read();
    });
}

void CollectionReviewCardsState::build()
{
    const AssistantTexts& texts = m_ports.texts;
    // A read that comes to the same cards leaves the views as they are.
    const QVariantList before = std::exchange(m_cards, {});
    for (const auto& [uid, tally] : m_tallies.value_or(std::vector<std::pair<QString, CollectionReviewTally>>{})) {
        if (tally.added + tally.unreviewed + tally.declined < 1)
            continue;
        // A collection that can't be found gets no card, although its records were counted.
        const std::optional<collection::Collection> collection = m_ports.collection(uid);
        if (!collection)
            continue;
        const bool waiting = tally.unreviewed > 0;
        const bool actionable = waiting || tally.added > 0;
        const QString declined = utils::TextFormat::fillPlaceholders(
            texts.p(QStringLiteral("varnel.review.records_declined"), tally.declined), {QString::number(tally.declined)}, {});
        // Waiting records come first, then added ones, then declined ones. With 3 unreviewed, 2
        // added and 1 declined, the headline and the action count 3 and the declined line shows
        // the 1. With only 1 declined, that text is the headline, the extra line stays empty so it
        // isn't said twice, and there is no action.
        const QString headline = waiting ? texts.t(QStringLiteral("collections.review.unreviewed_count"), {QString::number(tally.unreviewed)})
                                 : tally.added > 0 ? texts.t(QStringLiteral("varnel.review.added"), {QString::number(tally.added)})
                                                   : declined;
        QString action;
        if (actionable)
            action = texts.t(waiting ? QStringLiteral("varnel.review.review") : QStringLiteral("varnel.review.view")) + QLatin1Char(' ')
                     + QString::number(waiting ? tally.unreviewed : tally.added);
        m_cards << QVariantMap{{QStringLiteral("collectionId"), uid},
                               {QStringLiteral("name"), collection->name()},
                               {QStringLiteral("added"), tally.added},
                               {QStringLiteral("unreviewed"), tally.unreviewed},
                               {QStringLiteral("declined"), tally.declined},
                               {QStringLiteral("waiting"), waiting},
                               {QStringLiteral("actionable"), actionable},
                               {QStringLiteral("headline"), headline},
                               {QStringLiteral("declinedLine"), actionable && tally.declined > 0 ? declined : QString()},
                               {QStringLiteral("action"), action}};
    }
    if (m_cards != before)
        emit changed();
}

} // namespace pellum::assistant
