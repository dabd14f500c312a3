import QtQuick

// The status editor: the single-select editor over a status field's options.
SingleSelectWidget {}
