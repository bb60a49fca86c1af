#!/usr/bin/python3
"""Prints, as one JSON array, what the desktop's accessibility interface (AT-SPI) shows of one
running application: every object of its tree with its role, name, description, states, text
and place on the screen. With --focused, only the object that has the keyboard focus.
With --press NAME, carries out the "Press" action of the showing object named NAME, as a screen
reader's activate command does, and prints the objects it pressed."""
import json
import sys

import pyatspi


def node_of(accessible):
    states = accessible.getState()
    node = {
        "role": accessible.getRoleName(),
        "name": accessible.name or "",
        "description": accessible.description or "",
        "states": sorted(pyatspi.stateToString(s) for s in states.getStates()),
        "text": "",
        "extents": [0, 0, 0, 0],
    }
    try:
        text = accessible.queryText()
        node["text"] = text.getText(0, -1) or ""
    except NotImplementedError:
        pass
    try:
        box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        node["extents"] = [box.x, box.y, box.width, box.height]
    except NotImplementedError:
        pass
    return node


def walk(accessible, out, depth=0):
    if accessible is None or depth > 60:
        return
    out.append(node_of(accessible))
    for index in range(accessible.childCount):
        walk(accessible.getChildAtIndex(index), out, depth + 1)


def press(accessible, name, out, depth=0):
    if accessible is None or depth > 60:
        return
    if accessible.name == name and accessible.getState().contains(pyatspi.STATE_SHOWING):
        try:
            action = accessible.queryAction()
        except NotImplementedError:
            action = None
        if action is not None:
            for index in range(action.nActions):
                if action.getName(index) == "Press":
                    if action.doAction(index):
                        out.append(node_of(accessible))
                    return
    for index in range(accessible.childCount):
        press(accessible.getChildAtIndex(index), name, out, depth + 1)


def main():
    name = sys.argv[1]
    focused_only = "--focused" in sys.argv[2:]
    press_name = sys.argv[sys.argv.index("--press") + 1] if "--press" in sys.argv[2:] else None
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is None or name not in (app.name or ""):
            continue
        nodes = []
        if press_name is not None:
            press(app, press_name, nodes)
            print(json.dumps(nodes))
            return 0
        walk(app, nodes)
        if focused_only:
            nodes = [n for n in nodes if "focused" in n["states"]]
        print(json.dumps(nodes))
        return 0
    print("[]")
    return 0


if __name__ == "__main__":
    sys.exit(main())
