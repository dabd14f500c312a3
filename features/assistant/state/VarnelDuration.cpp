/*
 * Cuts the worked duration to whole seconds and words it either as seconds alone or as minutes
 * with the seconds left over.
 */
#include "features/assistant/state/VarnelDuration.h"

#include <QtCore/QVariantMap>

#include <algorithm>
#include <chrono>

namespace pellum::assistant {

QString varnelDuration(const AssistantTexts& texts, async::Clock::Duration worked)
{
    // A negative duration reads as 0 seconds, so no minus sign reaches the footer.
    const long long seconds = std::max<long long>(0, std::chrono::duration_cast<std::chrono::seconds>(worked).count());
    if (seconds < 60)
        return texts.t(QStringLiteral("varnel.duration.seconds"), {}, {{QStringLiteral("seconds"), QString::number(seconds)}});
    return texts.t(QStringLiteral("varnel.duration.minutes"), {},
                   {{QStringLiteral("minutes"), QString::number(seconds / 60)},
                    {QStringLiteral("seconds"), QString::number(seconds % 60)}});
}

} // namespace pellum::assistant
