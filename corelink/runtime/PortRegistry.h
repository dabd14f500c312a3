#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace pellum::corelink {

//! \brief The program's receive ports: numbered mailboxes that the native core posts
//! byte messages to from its own threads.
//!
//! `post` copies the message and queues its delivery on the UI thread (Scheduler); the
//! handler runs there, in posting order per port. A message for a port that was closed
//! before delivery is dropped.
class PortRegistry
{
public:
    using Handler = std::function<void(std::vector<uint8_t> message)>;

    //! UI thread. Port numbers are never reused within a process.
    static int64_t open(Handler handler);
    static void close(int64_t port);
    static bool isOpen(int64_t port);
    static std::size_t openCount();

    //! Any thread; the post function handed to the core. 0 when \a port is closed.
    static int32_t post(int64_t port, const uint8_t* data, int32_t length);
};

} // namespace pellum::corelink
