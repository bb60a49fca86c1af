import QtQuick
import QtQuick.Controls
import Vantor

// A round button showing one icon, with a tooltip while hovered.
ToolButton {
    id: root

    property string iconName
    property string tip
    property color iconColor: Theme.onSurface
    /// What a screen reader calls the button: its tooltip unless told otherwise.
    property string accessibleName: tip

    implicitWidth: 40
    implicitHeight: 40
    contentItem: Icon {
        name: root.iconName
        color: root.iconColor
        size: 22
    }
    ToolTip.visible: hovered && tip.length > 0
    ToolTip.delay: 500
    ToolTip.text: tip
    Accessible.name: root.accessibleName

    FocusRing {}
}
