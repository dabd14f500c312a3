#pragma once

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace pellum::collection {

//! \brief The choices of a several-choice editor while its list is open: drawn at each
//! toggle, saved once when the list closes, and only when the set changed (order alone is
//! no change). Closed, it follows the stored choices.
class SelectionDraft
{
public:
    const std::vector<QString>& uids() const { return m_uids; }
    bool isOpen() const { return m_open; }
    bool holds(const QString& uid) const;

    //! A new stored list from the caller; ignored while the list is open.
    void follow(const std::vector<QString>& stored);
    //! Shows \a uids at once, open or not (a single pick before its list closes).
    void replace(const std::vector<QString>& uids);
    //! The list opens on the stored choices.
    void open(const std::vector<QString>& stored);
    //! Removes \a uid, or adds it at the end: a choice ticked again moves to the end.
    void toggle(const QString& uid);
    //! The list closes: the draft in its order when its set differs from \a stored, else none.
    std::optional<std::vector<QString>> close(const std::vector<QString>& stored);

private:
    std::vector<QString> m_uids;
    bool m_open = false;
};

} // namespace pellum::collection
