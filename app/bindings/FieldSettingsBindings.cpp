/*
 * Fills the field settings ports with lambdas that forward to the collection service and the fill
 * wiring. They hold plain pointers to the wirings and the info bar, so these must outlive the
 * ports. Schema and file calls ask the wiring for its service at call time, while the two refill
 * ports go through coroutines that first turn a field uid into a refill target and then count or
 * start it.
 */
#include "app/bindings/FieldSettingsBindings.h"

#include "app/startup/CollectionWiring.h"
#include "app/startup/FillWiring.h"
#include "core/ui/Snackbars.h"
#include "features/collection/settings/CollectionSettingsPorts.h"
#include "services/collection/service/CollectionService.h"
#include "services/extraction/fill/ExtractionFillOffer.h"

#include <memory>
#include <utility>

namespace pellum::app {

namespace field_settings_bindings {

//! How many records of \a collection still need \a fieldUid from chats.
Future<int> pendingOf(FillWiring* fills, QString collection, QString fieldUid)
{
    const QStringList blank{fieldUid};
    // The uid goes into the first list and the second stays empty, here as in startOf, so that the
    // count and the start ask for the same target. Without a target there is nothing to count,
    // hence 0.
    std::optional<extraction::ExtractionRefillTarget> target = co_await fills->refillTarget(collection, blank, QStringList());
    if (!target)
        co_return 0;
    const int pending = co_await fills->refillPendingOf(std::move(*target));
    co_return pending;
}

//! Starts the refill of \a fieldUid: whether a fill began or waits in the queue.
Future<bool> startOf(FillWiring* fills, RefillThroughAssistant refill, QString collection, QString fieldUid)
{
    const QStringList blank{fieldUid};
    std::optional<extraction::ExtractionRefillTarget> target = co_await fills->refillTarget(collection, blank, QStringList());
    // A target that names nothing is turned down before either launch path, so the caller gets
    // false and no empty fill is started.
    if (!target || target->isEmpty())
        co_return false;
    // The conditional evaluates just one branch, so target is moved from once although both
    // branches name it.
    const extraction::ExtractionFillStart start = refill ? co_await refill(std::move(*target))
                                                         : co_await fills->startRefillFor(std::move(*target), QString(), std::nullopt);
    // Being queued counts as success too: no fill but queued gives true, neither gives false.
    co_return bool(start.fill) || start.queued();
}

} // namespace field_settings_bindings

void bindFieldSettings(collection::CollectionSettingsPorts& settings, CollectionWiring& wiring, FillWiring& fills,
                       RefillThroughAssistant refill, ui::Snackbars& bars)
{
    namespace fsb = field_settings_bindings;
    settings.createField = [collections = &wiring](collection::SchemaFieldPtr f) {
        return collections->service().createSchemaField(std::move(f));
    };
    settings.updateField = [collections = &wiring](collection::SchemaFieldPtr f) {
        return collections->service().updateSchemaField(std::move(f));
    };
    settings.deleteField = [collections = &wiring](QString uid) { return collections->service().deleteSchemaField(std::move(uid)); };
    settings.holdingMisfitFiles = [collections = &wiring](QString collection, std::shared_ptr<const collection::FileSchemaField> f) {
        auto& service = collections->service();
        return service.holdingMisfitFiles(std::move(collection), std::move(f), service.mine());
    };
    settings.trimFiles = [collections = &wiring](std::shared_ptr<const collection::FileSchemaField> f, QSet<QString> records) {
        return collections->service().trimFiles(std::move(f), std::move(records));
    };
    settings.addFillFields = [fills = &fills](QString collection, QStringList blank, QStringList optionsChanged) {
        return fills->fillOffer()->addFields(std::move(collection), std::move(blank), std::move(optionsChanged));
    };
    settings.pendingFill = [fills = &fills](collection::Collection c, QString fieldUid) {
        return fsb::pendingOf(fills, c.uid(), std::move(fieldUid));
    };
    // startOf takes refill by value, so a running start keeps its own copy in the coroutine frame
    // and does not depend on this closure.
    settings.startFill = [fills = &fills, refill = std::move(refill)](collection::Collection c, QString fieldUid) {
        return fsb::startOf(fills, refill, c.uid(), std::move(fieldUid));
    };
    settings.showInfo = [bars = &bars](QString t) { bars->showInfo(t); };
}

} // namespace pellum::app
