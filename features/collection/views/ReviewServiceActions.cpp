#include "features/collection/views/ReviewServiceActions.h"

#include "core/errors/Errors.h"
#include "core/logging/LogCategories.h"
#include "services/review/ReviewService.h"

#include <memory>

namespace pellum::collection {

namespace review_service_actions {

using Deps = ReviewServiceActions::Deps;

QString textOf(const Deps& deps, const QString& key, const QStringList& args = {})
{
    return deps.text ? deps.text(key, args) : key;
}

void tell(const std::function<void(QString)>& show, const QString& text)
{
    if (show)
        show(text);
}

Future<bool> accept(std::shared_ptr<const Deps> deps, ReviewRequest request)
{
    try {
        Future<review::ReviewAccept> asked = deps->service().accept(request.changeUids, request.source,
                                                                    request.properties, request.recordUids, false);
        const review::ReviewAccept outcome = co_await asked;
        const qsizetype done = outcome.accepted.size() + outcome.queued.size();
        if (done > 0) {
            tell(deps->showInfo, textOf(*deps, QStringLiteral("collections.review.bulk_accepted.one")));
            co_return true;
        }
        qCInfo(lcCollectionScreens).noquote() << "Review accept answered" << outcome.toString();
    } catch (...) {
        qCWarning(lcCollectionScreens).noquote()
            << "Review accept failed:" << QString::fromStdString(errorText(std::current_exception()));
    }
    tell(deps->showError, textOf(*deps, QStringLiteral("common.error_occurred")));
    co_return false;
}

Future<bool> decline(std::shared_ptr<const Deps> deps, ReviewRequest request)
{
    try {
        Future<review::ReviewDecline> asked =
            deps->service().decline(request.changeUids, request.source, request.properties, request.recordUids);
        const review::ReviewDecline outcome = co_await asked;
        if (outcome.count() > 0) {
            tell(deps->showInfo, textOf(*deps, outcome.records.isEmpty() ? QStringLiteral("varnel.review.change_declined")
                                                                         : QStringLiteral("collections.review.declined")));
            co_return true;
        }
    } catch (...) {
        qCWarning(lcCollectionScreens).noquote()
            << "Review decline failed:" << QString::fromStdString(errorText(std::current_exception()));
    }
    tell(deps->showError, textOf(*deps, QStringLiteral("common.error_occurred")));
    co_return false;
}

} // namespace review_service_actions

ReviewActions ReviewServiceActions::make(Deps deps)
{
    auto shared = std::make_shared<const Deps>(std::move(deps));
    ReviewActions actions;
    actions.acceptAll = [shared](ReviewRequest request) { return review_service_actions::accept(shared, std::move(request)); };
    actions.decline = [shared](ReviewRequest request) { return review_service_actions::decline(shared, std::move(request)); };
    actions.saveEdits = [shared](QString changeUid, std::vector<FieldValuePtr>) {
        qCWarning(lcCollectionScreens).noquote() << "Edits of change" << changeUid << "cannot be saved here";
        review_service_actions::tell(shared->showError,
                                     review_service_actions::textOf(*shared, QStringLiteral("common.error_occurred")));
        return Future<bool>::ready(false);
    };
    return actions;
}

} // namespace pellum::collection
