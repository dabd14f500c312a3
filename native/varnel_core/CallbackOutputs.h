#pragma once

#include "native/varnel_core/VarnelCoreAbi.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace varnel {

//! Callback outputs the program delivered, by call id (read by the test control).
struct CallbackOutputs
{
    std::mutex mutex;
    std::condition_variable delivered;
    std::map<int64_t, std::vector<uint8_t>> outputs;
};

//! A fresh id for one callback invocation.
int64_t nextCallId();

CallbackOutputs& callbackOutputs();
//! A malloc'ed copy, freed by vc_free_result.
vc_buf toBuf(const std::vector<uint8_t>& bytes);

} // namespace varnel
