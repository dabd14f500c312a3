#pragma once

#include <functional>
#include <string>

namespace pellum::standin {

//! The body of a stand-in's main: blocks SIGINT and SIGTERM for every thread, runs
//! \a start (which starts serving and says where), waits for one of them and runs
//! \a stop. Answers the exit status: 1, with the error on stderr after "<name>: ", when
//! either throws.
int serveUntilSignalled(const std::string& name, const std::function<void()>& start, const std::function<void()>& stop);

} // namespace pellum::standin
