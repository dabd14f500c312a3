/*
 * Holds one current set of task-local values per thread, null until one is installed.
 */
#include "core/async/TaskLocal.h"

namespace pellum::async::detail {

namespace {
thread_local LocalSetPtr t_current;
}

LocalSetPtr currentLocals()
{
    return t_current;
}

void setCurrentLocals(LocalSetPtr locals)
{
    t_current = std::move(locals);
}

} // namespace pellum::async::detail
