import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantor

// One price of a model in dollars per 1M tokens. Its label stands over the field, so it stays
// once the field is filled, and a screen reader hears which price of which model it is.
ColumnLayout {
    id: root

    property string label
    property string model
    property alias text: field.text
    property alias fieldName: field.objectName

    function focusField() {
        field.forceActiveFocus(Qt.OtherFocusReason);
    }

    spacing: 2

    Label {
        text: root.label
        font.pixelSize: 11
        color: Theme.textCaption
        Accessible.ignored: true
    }
    TextField {
        id: field

        Layout.fillWidth: true
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        Accessible.name: SettingsText.priceField(root.label, root.model)

        FocusRing {}
    }
}
