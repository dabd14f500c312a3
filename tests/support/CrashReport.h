#pragma once

namespace pellum::test {

//! On a fatal signal, writes which test was running and the stack of every thread (by
//! attaching gdb when it is installed, else the frames glibc can name) to standard error,
//! then dies of the same signal. A crash in CI thus says where it happened.
//! \a testName returns the running test's name, or null between tests; it is called inside
//! the signal handler and must not allocate.
void installCrashReport(const char* (*testName)());

} // namespace pellum::test
