#pragma once

#include <httplib.h>

namespace pellum::standin {

//! \brief A plain HTTP server that reads and writes each connection's socket itself.
//!
//! The library's own loop polls the socket before every read and every write, and sends an
//! answer's head and body in two writes, each of which wakes the client. This one reads
//! what has already arrived without polling first, and sends a head that states a length
//! together with its body, in one write; a chunked answer's head goes out at once, so a
//! stream's client sees it before the first chunk. What it has read past one request is
//! kept for the next. Requests, routes, keep-alive and the stop behave as the library's.
class DirectServer : public httplib::Server
{
public:
    //! The socket of the connection whose request this thread is serving, or -1 when it
    //! serves none (or is no thread of a DirectServer).
    static int servingSocket();

private:
    bool process_and_close_socket(socket_t sock) override;
};

} // namespace pellum::standin
