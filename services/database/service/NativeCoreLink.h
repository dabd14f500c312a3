#pragma once

#include "core/async/Future.h"

#include <cstdint>
#include <string>

namespace pellum::corelink {
class NativeCore;
} // namespace pellum::corelink

namespace pellum::database {

//! \brief The four native core calls the database layer makes: start and stop the core
//! on our two files, and take and give back the write turn shared with its writers.
//!
//! `LoadedCoreLink` reaches a loaded native core; tests hand in a recording fake.
class NativeCoreLink
{
public:
    virtual ~NativeCoreLink() = default;

    //! Synchronous: the core opens both files with connections of its own.
    virtual void init(const std::string& appDbPath, const std::string& matrixDbPath) = 0;
    virtual Future<void> shutdown() = 0;
    //! Completes with a ticket once the write turn is ours.
    virtual Future<int64_t> dbWriteQueueAcquire() = 0;
    //! Synchronous; exactly once per granted ticket.
    virtual void dbWriteQueueRelease(int64_t ticket) = 0;
};

//! \brief The link to a native core the program (or a test) has built and loads.
class LoadedCoreLink final : public NativeCoreLink
{
public:
    //! \a core must outlive this.
    explicit LoadedCoreLink(corelink::NativeCore& core) : m_core(core) {}

    void init(const std::string& appDbPath, const std::string& matrixDbPath) override;
    Future<void> shutdown() override;
    Future<int64_t> dbWriteQueueAcquire() override;
    void dbWriteQueueRelease(int64_t ticket) override;

private:
    corelink::NativeCore& m_core;
};

} // namespace pellum::database
