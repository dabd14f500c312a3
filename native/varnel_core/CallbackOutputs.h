#pragma once

#include "native/varnel_core/VarnelCoreAbi.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace varnel {

//! Callback outputs the program delivered, by call id (read by the test control).
struct CallbackOutputs
{
    std::mutex mutex;
    std::map<int64_t, std::vector<uint8_t>> outputs;
};

CallbackOutputs& callbackOutputs();
//! A malloc'ed copy, freed by vc_free_result.
vc_buf toBuf(const std::vector<uint8_t>& bytes);

} // namespace varnel
