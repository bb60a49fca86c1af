import QtQuick
import QtQuick.Controls
import Vantor

// A provider filter entry, marked while it is the state's provider; "All Providers" ("") is
// marked while there is none.
MenuItem {
    id: root

    required property string providerId
    required property string label
    required property string itemName
    property string current
    /// The entry's provider ("" for all).
    readonly property string provider: root.providerId

    signal chosen

    objectName: root.itemName
    text: root.label
    checkable: true
    checked: root.current === root.provider
    onTriggered: {
        // A click toggles the mark; the state decides it.
        checked = Qt.binding(() => root.current === root.provider);
        root.chosen();
    }
}
