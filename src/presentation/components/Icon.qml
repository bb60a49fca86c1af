import QtQuick
import Vantor

// One glyph of the icon font, named by its ligature: "settings", "add", "edit", "send".
Text {
    id: root

    property string name
    property real size: 24

    text: name
    color: Theme.onSurface
    font.family: Theme.iconFontFamily
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
