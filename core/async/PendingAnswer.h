#pragma once

#include "core/async/Future.h"

#include <functional>
#include <optional>
#include <utility>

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

//! \brief A PendingAnswer about a number the screen shows while the question is open:
//! `count` is that number then, 0 otherwise, and \a changed is called whenever it
//! changes. Going away unanswered answers "no" without calling \a changed.
class CountedQuestion
{
public:
    explicit CountedQuestion(std::function<void()> changed) : m_changed(std::move(changed)) {}

    int count() const { return m_count; }
    bool isOpen() const { return m_answer.isOpen(); }

    Future<bool> ask(int count)
    {
        Future<bool> answer = m_answer.ask();
        m_count = count;
        m_changed();
        return answer;
    }

    //! Does nothing when no question is open.
    void answer(bool yes)
    {
        if (!m_answer.isOpen())
            return;
        m_count = 0;
        m_changed();
        m_answer.answer(yes);
    }

private:
    std::function<void()> m_changed;
    int m_count = 0;
    PendingAnswer m_answer;
};

} // namespace pellum::async
