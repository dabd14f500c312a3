#include "features/chat/encryption/RecoveryKeyCopy.h"

#include "features/chat/encryption/ChatEncryptionPorts.h"

namespace pellum::chat {

struct RecoveryKeyCopy::State
{
    //! Counts the copies, so that only the last one's wait clears.
    unsigned copies = 0;
};

RecoveryKeyCopy::RecoveryKeyCopy(std::shared_ptr<ClipboardPort> clipboard, async::Clock::Duration keptFor)
    : m_clipboard(std::move(clipboard)), m_keptFor(keptFor), m_state(std::make_shared<State>())
{
}

RecoveryKeyCopy::~RecoveryKeyCopy() = default;

bool RecoveryKeyCopy::copy(const QString& key)
{
    if (!m_clipboard)
        return false;
    m_clipboard->setSecretText(key);
    const unsigned copy = ++m_state->copies;
    // The wait outlives the copier: a key copied from a screen since closed still goes.
    async::Clock::schedule(m_keptFor, [state = m_state, clipboard = m_clipboard, copy, key] {
        if (state->copies == copy && clipboard->text() == key)
            clipboard->setText(QString());
    });
    return true;
}

} // namespace pellum::chat
