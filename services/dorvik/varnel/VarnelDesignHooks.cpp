// What the collection design reaches of the controller's own state.
#include "services/dorvik/varnel/VarnelController.h"

namespace pellum::dorvik::varnel {

void VarnelController::showProgress(std::optional<QString> text)
{
    m_run.progressText = std::move(text);
    notify();
}

void VarnelController::noteInspected(const QString& collectionUid)
{
    m_conv.inspectedCollections.insert(collectionUid);
}

} // namespace pellum::dorvik::varnel
