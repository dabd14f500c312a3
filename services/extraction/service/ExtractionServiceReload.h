#pragma once

#include "services/extraction/data/repository/CommitMirrorTargets.h"

#include <functional>

namespace pellum::extraction {

class ExtractionService;

//! \brief The reload after a commit: the current extraction service reloads its state when
//! one exists and has finished starting, and the commit waits for it, so the changes it left
//! pending reach the review as it lands.
class ExtractionServiceReload final : public ExtractionReloadTarget
{
public:
    //! \a current answers the current service, or null while none is built.
    explicit ExtractionServiceReload(std::function<ExtractionService*()> current);

    //! Never fails: a failed reload is logged by the service.
    Future<void> reloadIfRunning() override;

private:
    std::function<ExtractionService*()> m_current;
};

} // namespace pellum::extraction
