import QtQuick

// The price editor: the number editor over a price field's state, its prefix before the text.
NumberWidget {}
