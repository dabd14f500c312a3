#pragma once

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtCore/QtGlobal>

#include <memory>

namespace pellum::collection {

//! \brief The review decisions and record pushes the backend has answered, as the record
//! pull needs them: a page asked for before the answer on a record may hold that record as
//! it was before, and written over the settled row it would bring back a draft the user
//! accepted or declined, or the values a push had just replaced.
//!
//! An answer is kept only while a page asked for before it may still be stored. UI thread only.
class AnsweredDecisions
{
public:
    //! \brief Held from the moment one page is asked for until it has been stored.
    class Ask
    {
    public:
        explicit Ask(std::shared_ptr<AnsweredDecisions> answers) : m_answers(std::move(answers)), m_at(m_answers->m_count)
        {
            ++m_answers->m_asks;
        }
        ~Ask()
        {
            if (--m_answers->m_asks == 0)
                m_answers->m_at.clear();
        }
        Ask(const Ask&) = delete;
        Ask& operator=(const Ask&) = delete;

        //! The number of answers when the page was asked for.
        quint64 at() const { return m_at; }

    private:
        std::shared_ptr<AnsweredDecisions> m_answers;
        quint64 m_at;
    };

    //! Notes that the backend answered a decision on, or a push of, record \a uid.
    void note(const QString& uid)
    {
        ++m_count;
        if (m_asks > 0)
            m_at.insert(uid, m_count);
    }
    //! Whether a decision on, or a push of, \a uid was answered after \a at answers.
    bool answeredAfter(const QString& uid, quint64 at) const { return m_at.value(uid, 0) > at; }

private:
    quint64 m_count = 0;
    int m_asks = 0;
    QHash<QString, quint64> m_at;
};

} // namespace pellum::collection
