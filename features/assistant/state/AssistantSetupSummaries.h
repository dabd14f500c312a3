#pragma once

#include "features/assistant/state/AssistantTexts.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace pellum::dorvik::varnel {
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

} // namespace pellum::assistant
