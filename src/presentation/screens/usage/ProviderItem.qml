import QtQuick
import QtQuick.Controls
import Vantor

// A provider filter entry, marked while it is the state's provider ("" stands for none).
MenuItem {
    id: entry

    required property string provider
    property string current

    signal chosen

    checkable: provider !== ""
    checked: provider !== "" && current === provider
    onTriggered: {
        // A click toggles the mark; the state decides it.
        checked = Qt.binding(() => entry.provider !== "" && entry.current === entry.provider);
        chosen();
    }
}
