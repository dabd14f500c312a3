#pragma once

#include <QtCore/QString>

namespace pellum::utils {

//! The text of an input field with its selection (UTF-16 offsets; -1 when none).
struct TextEditingValue
{
    QString text;
    int selectionStart = -1;
    int selectionEnd = -1;

    bool operator==(const TextEditingValue&) const = default;
};

//! \brief Capitalises every word of a name field as it is typed.
//!
//! Words are split at single spaces so that runs of spaces survive; only the first
//! character of a word changes, the rest stays as typed.
class CapitalizeWordsInputFormatter
{
public:
    //! \a newValue with its words capitalised and its selection unchanged.
    TextEditingValue formatEditUpdate(const TextEditingValue& oldValue, const TextEditingValue& newValue) const;

    static QString capitalizeWords(const QString& text);
};

} // namespace pellum::utils
