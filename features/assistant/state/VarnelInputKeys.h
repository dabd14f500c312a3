#pragma once

#include <QtCore/QString>
#include <QtCore/Qt>

namespace pellum::assistant {

//! \brief The assistant input's draft: its text and selection (start and end; equal for a
//! bare caret, negative when there is none).
struct VarnelDraft
{
    QString text;
    int selectionStart = -1;
    int selectionEnd = -1;

    bool operator==(const VarnelDraft&) const = default;
};

//! \brief What a key-down in the assistant's input does.
struct VarnelKeyOutcome
{
    enum class Action {
        //! Ordinary text editing (or the input method) takes the key.
        pass,
        //! The draft is to be sent.
        send,
        //! The key was used up; `draft` is the draft after it.
        handled,
    };
    Action action = Action::pass;
    VarnelDraft draft;
};

//! \brief The input's key handling: the main Enter sends, Shift+Enter puts one line break in
//! place of the selection with the caret after it; the keypad's Enter, a repeated key, and
//! Enter while an input method composes go to ordinary editing.
VarnelKeyOutcome varnelInputKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat, bool composing,
                                const VarnelDraft& draft);

} // namespace pellum::assistant
