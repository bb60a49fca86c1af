import QtQuick
import QtQuick.Controls
import Vantor

// The button that applies what a settings card holds ("Save", "Update"): one height, one fill
// and one weight for all of them, its text as written.
Button {
    id: root

    leftPadding: 20
    rightPadding: 20
    topInset: 0
    bottomInset: 0
    background: Rectangle {
        implicitWidth: 72
        implicitHeight: 36
        radius: 8
        color: root.down ? Theme.saveButtonPressed : Theme.saveButton
    }
    contentItem: Label {
        text: root.text
        color: Theme.onSaveButton
        font.weight: Font.DemiBold
        font.capitalization: Font.MixedCase
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    FocusRing {}
}
