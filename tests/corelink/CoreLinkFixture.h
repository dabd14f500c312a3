#pragma once

#include "corelink/NativeCore.h"
#include "corelink/chat/SyncUpdate.h"
#include "corelink/codec/WireBuffer.h"
#include "corelink/codec/WireWriter.h"
#include "tests/corelink/StandInControl.h"
#include "tests/support/AsyncTestUtils.h"

#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pellum::test {

using Bytes = std::vector<uint8_t>;

//! Bytes written by \a write into a fresh heap buffer.
inline Bytes encoded(const std::function<void(corelink::WireWriter&)>& write)
{
    corelink::HeapWireBuffer buffer;
    corelink::WireWriter w(buffer);
    write(w);
    return buffer.bytes();
}

//! An error reply frame as the core writes it: byte 1, the error kind (VC_ERROR_KIND_*,
//! 0 for one the program only reports), the message.
inline Bytes errorReply(const std::string& message, int32_t kind = 0)
{
    return encoded([&](corelink::WireWriter& w) {
        w.writeU8(1);
        w.writeI32(kind);
        w.writeString(message);
    });
}

//! A sync update as the stand-in's sync script takes it.
inline Bytes syncItem(const corelink::chat::SyncUpdate& update)
{
    using namespace corelink::chat;
    return encoded([&](corelink::WireWriter& w) {
        w.writeI32(static_cast<int32_t>(update.index()));
        if (auto* room = std::get_if<SyncUpdate_Room>(&update))
            w.writeStringList(room->roomIds());
        if (auto* event = std::get_if<SyncUpdate_Event>(&update)) {
            w.writeString(event->roomId);
            w.writeString(event->eventId);
        }
        if (auto* incoming = std::get_if<SyncUpdate_Incoming>(&update)) {
            w.writeString(incoming->roomId);
            w.writeString(incoming->eventId);
        }
    });
}

//! A core link loaded from the built stand-in (development search) and a stand-in reset to
//! a fresh state, with two empty database files to start it on.
class StandInTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    corelink::NativeCoreApi& api() const;
    //! init on this fixture's two files.
    void startCore() const;

    StandInControl& control = StandInControl::get();
    std::unique_ptr<corelink::NativeCore> core;
    QTemporaryDir dir;
    std::string appDb;
    std::string matrixDb;
};

} // namespace pellum::test
