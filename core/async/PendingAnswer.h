#pragma once

#include "core/async/Future.h"

#include <optional>

namespace pellum::async {

//! \brief One yes-or-no question put to the user while an operation waits on it: the
//! operation awaits `ask`, the screen calls `answer`. Asking again, or going away
//! unanswered, answers the open question "no", so no waiter is left hanging.
class PendingAnswer
{
public:
    PendingAnswer() = default;
    PendingAnswer(const PendingAnswer&) = delete;
    PendingAnswer& operator=(const PendingAnswer&) = delete;
    ~PendingAnswer() { answer(false); }

    bool isOpen() const { return m_answer.has_value(); }

    Future<bool> ask()
    {
        answer(false);
        m_answer.emplace();
        return m_answer->future();
    }

    //! Does nothing when no question is open.
    void answer(bool yes)
    {
        if (!m_answer)
            return;
        Completer<bool> open = *m_answer;
        m_answer.reset();
        open.complete(yes);
    }

private:
    std::optional<Completer<bool>> m_answer;
};

} // namespace pellum::async
