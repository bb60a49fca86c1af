import QtQuick

// How far each code block of a message is scrolled sideways, by the row of its first piece: a
// long block is drawn in pieces, and they move together as one block would.
QtObject {
    id: root

    property var _offsets: ({})

    signal moved(int group, real x)
    signal forgotten()

    function offset(group) {
        return _offsets[group] ?? 0
    }

    /// Back to the start: the body shows another message. Said as a signal too: a piece moved
    /// along with another has had its offset set, no longer bound.
    function forget() {
        _offsets = {}
        forgotten()
    }

    function move(group, x) {
        if (offset(group) === x)
            return
        _offsets[group] = x
        moved(group, x)
    }
}
