# Prints what the accessibility tree (AT-SPI) shows of the program named by
# the first argument: one line per element, indented by depth, as
#   role<TAB>name<TAB>text<TAB>value
# (text for labels, value from 0 to 1 for progress bars), so that the
# end-to-end tests can read windows as a screen reader does. Needs the
# session bus and a program started with the accessibility bridge.
import sys
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

warnings.simplefilter("ignore")


def describe(node):
    text = ""
    value = ""
    try:
        if node.get_text_iface() is not None:
            text = node.get_text_iface().get_text(0, -1)
        if node.get_value_iface() is not None:
            v = node.get_value_iface()
            top = v.get_maximum_value() or 1
            value = "%.3f" % (v.get_current_value() / top)
    except gi.repository.GLib.Error:
        pass
    return node.get_role_name(), node.get_name() or "", text.replace("\n", "\\n"), value


def walk(node, depth, out):
    try:
        role, name, text, value = describe(node)
        children = [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except gi.repository.GLib.Error:
        return  # gone while looked at
    out.append("  " * depth + "\t".join((role, name, text, value)))
    for child in children:
        if child is not None:
            walk(child, depth + 1, out)


def main():
    program = sys.argv[1]
    desktop = Atspi.get_desktop(0)
    out = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is not None and app.get_name() == program:
            walk(app, 0, out)
    print("\n".join(out))


main()
