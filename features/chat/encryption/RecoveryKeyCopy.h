#pragma once

#include "core/async/Clock.h"

#include <QtCore/QString>

#include <chrono>
#include <memory>

namespace pellum::chat {

class ClipboardPort;

//! \brief Copies a recovery key to the clipboard as a secret and takes it off again after
//! a while, unless something else was copied since. A key copied again starts its wait
//! afresh. The clearing runs even when the copier has gone by then.
class RecoveryKeyCopy
{
public:
    static constexpr std::chrono::seconds kKeptFor{60};

    RecoveryKeyCopy(std::shared_ptr<ClipboardPort> clipboard, async::Clock::Duration keptFor = kKeptFor);
    ~RecoveryKeyCopy();
    RecoveryKeyCopy(const RecoveryKeyCopy&) = delete;
    RecoveryKeyCopy& operator=(const RecoveryKeyCopy&) = delete;

    //! False when there is no clipboard to copy to.
    bool copy(const QString& key);

private:
    struct State;
    std::shared_ptr<ClipboardPort> m_clipboard;
    async::Clock::Duration m_keptFor;
    std::shared_ptr<State> m_state;
};

} // namespace pellum::chat
