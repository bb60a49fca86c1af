import QtQuick
import Vantor

// The ring around the control that has the keyboard focus, drawn just outside the control's
// visible frame (its insets left out). A control shows it while focused from the keyboard; an
// item that is no control, while it has the focus at all.
Rectangle {
    id: root

    readonly property Item control: parent

    anchors.fill: parent
    anchors.topMargin: (control?.topInset ?? 0) - 2
    anchors.bottomMargin: (control?.bottomInset ?? 0) - 2
    anchors.leftMargin: (control?.leftInset ?? 0) - 2
    anchors.rightMargin: (control?.rightInset ?? 0) - 2
    visible: control ? (control.visualFocus ?? control.activeFocus) : false
    z: 100
    radius: 8
    color: "transparent"
    border.width: 2
    border.color: Theme.focusRing
    Accessible.ignored: true
}
