/*
 * Decides whether the fill offer banner shows and what it says, and passes the user's answer on.
 * The lines and visibility are worked out at each read from the shared offer and the cached
 * collections, and changed() tells QML to read them again. start() connects the two once ports
 * exist, either from the constructor that takes them or from setHost(); before that the getters
 * answer false or empty.
 */
#include "features/collection/banner/FillOfferBannerState.h"

#include "core/async/Async.h"
#include "core/async/Guarded.h"
#include "core/errors/RequiredPorts.h"
#include "core/logging/LogCategories.h"
#include "features/collection/state/CollectionFeatureHost.h"
#include "services/extraction/fill/ExtractionFillOffer.h"

#include <QtCore/QSet>

#include <cmath>

namespace pellum::collection {

namespace fill_offer_banner {

extraction::ExtractionFillOffered currentOffer(const FillOfferBannerPorts& ports)
{
    QSet<QString> existing;
    // Both ports are used unchecked, so callers first make sure that the offer is set, and start()
    // has required the collections.
    for (const collection::Collection& c : ports.collections())
        existing.insert(c.uid());
    // Collections deleted since the offer was made drop out.
    return ports.offer->offered().value().within(existing);
}

} // namespace fill_offer_banner

// Leaves the ports unset and listens to nothing until setHost() supplies them.
FillOfferBannerState::FillOfferBannerState(QObject* parent) : QObject(parent) {}

FillOfferBannerState::FillOfferBannerState(FillOfferBannerPorts ports, QObject* parent)
    : QObject(parent), m_ports(std::move(ports))
{
    start();
}

FillOfferBannerState::~FillOfferBannerState()
{
    // The listener holds a bare this and the shared offer can outlive the banner, so it has to be
    // removed. -1 means none was registered.
    if (m_ports.offer && m_listening >= 0)
        m_ports.offer->offered().unlisten(m_listening);
}

void FillOfferBannerState::setHost(CollectionFeatureHost* host)
{
    // Only the first host counts: a second start() would overwrite m_listening, and the first
    // listener could no longer be removed.
    if (m_host || !host)
        return;
    m_host = host;
    m_ports = host->bannerPorts();
    emit hostChanged();
    start();
}

void FillOfferBannerState::start()
{
    // Checked before listening, so a missing port leaves no listener behind.
    requirePorts("FillOfferBannerState", {{"offer", bool(m_ports.offer)}, {"collections", bool(m_ports.collections)}});
    m_listening = m_ports.offer->offered().listen([this](const extraction::ExtractionFillOffered&) { emit changed(); });
    // What the load answers arrives through the shared offer; a failure leaves it as it is.
    auto loaded = m_ports.offer->load();
    // The callback captures the future but not this, so it may run after the banner is gone.
    loaded.onComplete([loaded] {
        if (loaded.hasError())
            qCDebug(lcCollectionScreens) << "FILL OFFER: could not load the stored offer";
    });
    // Bindings read before the ports arrived got empty answers and must ask again.
    emit changed();
}

void FillOfferBannerState::setCollectionUid(const QString& uid)
{
    if (m_collectionUid == uid)
        return;
    m_collectionUid = uid;
    emit changed();
}

bool FillOfferBannerState::shown() const
{
    if (!m_ports.offer)
        return false;
    const extraction::ExtractionFillOffered offer = fill_offer_banner::currentOffer(m_ports);
    if (offer.isEmpty())
        return false;
    // Without a collection any remaining offer shows; with one, only an offer that covers it.
    return m_collectionUid.isEmpty() || offer.offers(m_collectionUid);
}

QString FillOfferBannerState::namesOf(const QStringList& uids) const
{
    // Names come out in the order of the cached collections, not of uids: B, A with a cache of A,
    // B gives "A, B".
    const QSet<QString> wanted(uids.begin(), uids.end());
    QStringList names;
    for (const collection::Collection& c : m_ports.collections())
        if (wanted.contains(c.uid()))
            names << c.name();
    return names.join(QStringLiteral(", "));
}

QString FillOfferBannerState::freshLine() const
{
    if (!m_ports.offer)
        return {};
    const extraction::ExtractionFillOffered offer = fill_offer_banner::currentOffer(m_ports);
    if (offer.fresh.isEmpty())
        return {};
    // Names the whole offer's fresh collections, even when the banner is tied to a single one.
    const QString names = namesOf(offer.fresh);
    return m_ports.text ? m_ports.text(QStringLiteral("collections.fill_offer.fresh"), names) : names;
}

QString FillOfferBannerState::updatedLine() const
{
    if (!m_ports.offer)
        return {};
    const QStringList updated = fill_offer_banner::currentOffer(m_ports).updated();
    if (updated.isEmpty())
        return {};
    const QString names = namesOf(updated);
    return m_ports.text ? m_ports.text(QStringLiteral("collections.fill_offer.updated"), names) : names;
}

bool FillOfferBannerState::buttonsBeside(qreal width)
{
    // Infinity and NaN both count as unbounded. 360 is wide enough, 359.5 is not.
    return !std::isfinite(width) || width >= 360;
}

// QML's way in: the future of accept() is detached here, as the buttons have no use for it.
void FillOfferBannerState::acceptOffer()
{
    async::detach(accept(), "fill offer accept");
}

Future<void> FillOfferBannerState::accept()
{
    if (m_accepting || !m_ports.offer)
        co_return;
    // Set before the wait, so a second tap during it returns at the check above.
    m_accepting = true;
    emit changed();
    // Without a bar nothing is shown; without the text port the key itself is.
    const auto say = [this](const std::function<void(QString)>& bar, const char* key) {
        if (bar)
            bar(m_ports.text ? m_ports.text(QString::fromLatin1(key), {}) : QString::fromLatin1(key));
    };
    try {
        // Thrown inside the try, so an unset port takes the same path as a start that failed.
        if (!m_ports.acceptFillOffer)
            throw extraction::ExtractionStartException("No fill can be started in this build");
        Future<void> accepted = m_ports.acceptFillOffer();
        // say() and the lines after the try use this, so the wait is tied to the banner's
        // lifetime.
        co_await async::guarded(this, accepted);
        say(m_ports.showInfo, "collections.fill_offer.started");
    } catch (const extraction::ExtractionStartException&) {
        // The offer stays, so the user can try again.
        say(m_ports.showError, "collections.fill_offer.failed");
    } catch (const std::exception& error) {
        // A button's action ends here: nothing may reach the event loop.
        qCWarning(lcCollectionScreens) << "FILL OFFER: accepting failed:" << error.what();
        say(m_ports.showError, "common.error_occurred");
    } catch (...) {
        qCWarning(lcCollectionScreens) << "FILL OFFER: accepting failed";
        say(m_ports.showError, "common.error_occurred");
    }
    // Reached after success and after each catch, so the button never stays busy once an attempt
    // ends.
    m_accepting = false;
    emit changed();
}

void FillOfferBannerState::reject()
{
    // Emits nothing itself: a change to the offer comes back through the listener.
    if (m_ports.offer)
        async::detach(m_ports.offer->reject(), "fill offer reject");
}

} // namespace pellum::collection
