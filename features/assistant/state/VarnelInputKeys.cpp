/*
 * Works out what one key-down means for the input and returns it as a verdict with a draft. It
 * keeps no state and leaves the given draft untouched: the outcome starts as a copy, and only
 * Shift+Enter changes that copy.
 */
#include "features/assistant/state/VarnelInputKeys.h"

#include <algorithm>

namespace pellum::assistant {

VarnelKeyOutcome varnelInputKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool composing,
                                const VarnelDraft& draft)
{
    VarnelKeyOutcome outcome;
    outcome.draft = draft;
    // The keypad's Enter is Key_Enter (with the keypad modifier); the main one is Key_Return.
    if (autoRepeat || composing || key != Qt::Key_Return || modifiers.testFlag(Qt::KeypadModifier))
        return outcome;
    if (!modifiers.testFlag(Qt::ShiftModifier)) {
        outcome.action = VarnelKeyOutcome::Action::send;
        return outcome;
    }
    outcome.action = VarnelKeyOutcome::Action::handled;
    // Without a caret the key still counts as handled, and the text stays as it was.
    if (draft.selectionStart < 0 || draft.selectionEnd < 0)
        return outcome;
    const int size = int(draft.text.size());
    // The selection may run backwards or past the text, so its ends are ordered and capped at the
    // size. In "hello", a selection from 4 to 1 gives start 1 and end 4: "h", the break, "o", with
    // the caret at 2.
    const int start = std::min({draft.selectionStart, draft.selectionEnd, size});
    const int end = std::min(std::max(draft.selectionStart, draft.selectionEnd), size);
    outcome.draft.text = draft.text.left(start) + QLatin1Char('\n') + draft.text.mid(end);
    outcome.draft.selectionStart = outcome.draft.selectionEnd = start + 1;
    return outcome;
}

} // namespace pellum::assistant
