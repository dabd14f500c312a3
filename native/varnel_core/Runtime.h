#pragma once

// The core's view of the program's runtime: the post function and callback handles.

#include "native/varnel_core/VarnelCoreAbi.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace varnel {

class Runtime
{
public:
    static void setPost(vc_post_fn post);
    //! False when no post function is stored or the port is closed.
    static bool post(int64_t port, const std::vector<uint8_t>& frame);

    static int64_t newHandle(int64_t port, int64_t objectId);
    static int64_t objectOf(int64_t handle);
    static std::optional<int64_t> portOf(int64_t handle);
    static void dropHandle(int64_t handle);
    static int32_t liveHandles();
    static void clearHandles();
};

} // namespace varnel
