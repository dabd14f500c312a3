/*
 * Turns taps, chat requests and keyboard changes into slide requests for the sheet. It never sets
 * m_size by itself: the sheet reports its size back through setSize.
 */
#include "features/collection/views/DraftChatsSheetState.h"

#include <utility>

namespace pellum::collection {

DraftChatsSheetState::DraftChatsSheetState(QObject* parent) : QObject(parent) {}

void DraftChatsSheetState::setSize(double size)
{
    if (m_size == size)
        return;
    m_size = size;
    emit sizeChanged();
}

void DraftChatsSheetState::slideTo(double size)
{
    if (m_attached)
        emit slideRequested(size, kMoveMs);
}

void DraftChatsSheetState::toggle()
{
    slideTo(collapsed() ? kInitial : kSmallest);
}

void DraftChatsSheetState::openChats()
{
    slideTo(collapsed() ? kInitial : kLargest);
}

void DraftChatsSheetState::keyboardInsetChanged(double bottomInset)
{
    const bool open = bottomInset > 0;
    // Further insets of a keyboard already open stop here, so the remembered size is not
    // overwritten by the lowered one.
    if (open == m_keyboardOpen || !m_attached)
        return;
    m_keyboardOpen = open;
    emit keyboardChanged();
    if (open) {
        m_sizeBeforeKeyboard = m_size;
        slideTo(kSmallest);
        return;
    }
    // Taken and cleared at once. A sheet at 0.25 goes to 0.1 and back to 0.25; one raised to 0.5
    // meanwhile stays there.
    const std::optional<double> before = std::exchange(m_sizeBeforeKeyboard, std::nullopt);
    // Raised by the user meanwhile: the sheet stays where it was put.
    if (before && m_size <= 0.11)
        slideTo(*before);
}

} // namespace pellum::collection
