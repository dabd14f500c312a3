#include "core/utils/CapitalizeWordsInputFormatter.h"

#include <QtCore/QStringList>

namespace pellum::utils {

QString CapitalizeWordsInputFormatter::capitalizeWords(const QString& text)
{
    QStringList words = text.split(u' ');
    for (QString& word : words) {
        if (word.isEmpty())
            continue;
        // The first character is a whole code point, so a letter outside the BMP is
        // upper-cased rather than split.
        const qsizetype head = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
        word = word.left(head).toUpper() + word.mid(head);
    }
    return words.join(u' ');
}

TextEditingValue CapitalizeWordsInputFormatter::formatEditUpdate(const TextEditingValue& /*oldValue*/,
                                                                  const TextEditingValue& newValue) const
{
    if (newValue.text.isEmpty())
        return newValue;
    TextEditingValue out = newValue;
    out.text = capitalizeWords(newValue.text);
    return out;
}

} // namespace pellum::utils
