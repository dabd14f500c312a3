#pragma once

//! \file
//! Module `contact`: phone numbers, contact sync and the phone-book callback.

#include "corelink/NativeCoreApi.h"
#include "core/async/Future.h"

#include <optional>
#include <string>

namespace pellum::corelink {
class NativeCore;
} // namespace pellum::corelink

namespace pellum::corelink::contact {

//! Synchronous; throws StateError before NativeCore::init and NativeCorePanic on an abort
//! in the core (callers answer both with absent).
std::optional<std::string> normalisePhoneE164(NativeCore& core, const std::string& phone, const std::string& region);
Future<bool> syncContacts(NativeCore& core, const std::string& organisationUid, const std::string& region);
Future<void> registerPhonebookPuller(NativeCore& core, NativeCoreApi::PhonebookPuller puller);

} // namespace pellum::corelink::contact
