// A process that does nothing but run the stand-in core's sync on two database files, so
// that a test can kill it at any moment:
//   varnel_core_sync_probe <library> <app.sqlite> <matrix.sqlite> <user id> <device id> <homeserver> <token>
// It prints "syncing" once the stream reports initialised and then waits to be killed.
#include "native/varnel_core/VarnelCoreAbi.h"

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int64_t kStreamPort = 2;
std::atomic<bool> g_initialized{false};

int32_t post(int64_t port, const uint8_t* data, int32_t len)
{
    // The stream's first item: value frame (0) of SyncUpdate tag 0.
    if (port == kStreamPort && len == 5 && data[0] == 0 && data[1] == 0)
        g_initialized = true;
    return 1;
}

void putString(std::vector<uint8_t>& out, const std::string& s)
{
    const auto n = static_cast<uint32_t>(s.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(n >> (8 * i)));
    out.insert(out.end(), s.begin(), s.end());
}

template<typename F>
F symbol(void* library, const char* name)
{
    return reinterpret_cast<F>(::dlsym(library, name));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 8) {
        std::fprintf(stderr, "usage: varnel_core_sync_probe <library> <app> <matrix> <user> <device> <hs> <token>\n");
        return 2;
    }
    void* library = ::dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::fprintf(stderr, "%s\n", ::dlerror());
        return 1;
    }
    symbol<vc_store_post_fn_t>(library, "vc_store_post_fn")(&post);
    auto vecNew = symbol<vc_vec_new_t>(library, "vc_vec_new");
    auto vecResize = symbol<vc_vec_resize_t>(library, "vc_vec_resize");
    auto request = [&](const std::vector<uint8_t>& bytes) {
        vc_vec vec = vecNew(8);
        vecResize(&vec, static_cast<int32_t>(bytes.size()));
        std::memcpy(vec.ptr, bytes.data(), bytes.size());
        vec.len = static_cast<int32_t>(bytes.size());
        return vec;
    };
    std::vector<uint8_t> init;
    putString(init, argv[2]);
    putString(init, argv[3]);
    vc_vec initVec = request(init);
    const vc_buf started = symbol<vc_dispatch_sync_t>(library, "vc_dispatch_sync")(19, initVec.ptr, initVec.capacity,
                                                                                     initVec.len);
    if (started.len < 1 || started.ptr[0] != 0) {
        std::fprintf(stderr, "init failed\n");
        return 1;
    }
    std::vector<uint8_t> sync;
    for (int i = 4; i <= 7; ++i)
        putString(sync, argv[i]);
    putString(sync, std::to_string(kStreamPort));
    vc_vec syncVec = request(sync);
    symbol<vc_dispatch_async_t>(library, "vc_dispatch_async")(39, 1, syncVec.ptr, syncVec.capacity, syncVec.len);
    while (!g_initialized)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::printf("syncing\n");
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
}
