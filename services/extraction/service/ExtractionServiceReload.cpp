#include "services/extraction/service/ExtractionServiceReload.h"

#include "services/extraction/service/ExtractionService.h"

namespace pellum::extraction {

ExtractionServiceReload::ExtractionServiceReload(std::function<ExtractionService*()> current)
    : m_current(std::move(current))
{
}

Future<void> ExtractionServiceReload::reloadIfRunning()
{
    ExtractionService* service = m_current ? m_current() : nullptr;
    if (!service || !service->isInitialized())
        return Future<void>::ready();
    return service->reload();
}

} // namespace pellum::extraction
