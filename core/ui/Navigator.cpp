/*
 * Asks canPop before pop, so popOrGo never pops with nothing to return to.
 */
#include "core/ui/Navigator.h"

namespace pellum::ui {

void Navigator::popOrGo(const QString& fallback)
{
    if (canPop())
        pop();
    else
        go(fallback);
}

} // namespace pellum::ui
