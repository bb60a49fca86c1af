import QtQuick
import QtQuick.Controls

// The drawn choice of a combo box that cannot be typed into: plain text, no object of its own for
// screen readers (the box's name says the choice). The style's own is a text field, a focusable
// text object without a name.
Label {
    leftPadding: 12
    textFormat: Text.PlainText
    elide: Text.ElideRight
    verticalAlignment: Text.AlignVCenter
    Accessible.ignored: true
}
