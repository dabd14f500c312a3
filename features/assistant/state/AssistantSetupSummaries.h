#pragma once

#include "features/assistant/state/AssistantTexts.h"
#include "services/collection/models/Collection.h"
#include "services/collection/models/MediaPolicy.h"
#include "services/extraction/models/ExtractionAgentEnums.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pellum::dorvik::varnel {
class VarnelSetup;
class VarnelSetupStep;
} // namespace pellum::dorvik::varnel

namespace pellum::assistant {

//! The one line a settled set-up step folds into: for each of the step's parts in its
//! order, what the set-up keeps updated, which chats it reads, which files it looks
//! inside; joined with " · ".
QString varnelSetupSummary(const dorvik::varnel::VarnelSetupStep& step, const AssistantTexts& texts);

//! One line per collection of the step's set-up, in set-up order: its name and its choices
//! for each of the step's parts.
QStringList varnelSetupDetails(const dorvik::varnel::VarnelSetupStep& step, const AssistantTexts& texts);

//! \a names with commas between them and the table's word before the last one.
QString varnelSetupJoin(const QStringList& names, const AssistantTexts& texts);
//! "Every 6 hours": how often \a cadence looks at new messages.
QString varnelEvery(extraction::ExtractionCadence cadence, const AssistantTexts& texts);
//! The files \a collection reads in \a setup: the set-up's choice for it, else its own.
collection::MediaPolicy varnelEffectiveMedia(const dorvik::varnel::VarnelSetup& setup, const collection::Collection& collection);
//! The file kinds \a policy reads: voice notes, photos, documents, in that order.
QStringList varnelFilesOn(const collection::MediaPolicy& policy, const AssistantTexts& texts);
//! The names of the collections whose records others of \a setup start from, each once,
//! in set-up order.
QStringList varnelSourceNames(const dorvik::varnel::VarnelSetup& setup);

} // namespace pellum::assistant
