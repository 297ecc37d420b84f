#!/usr/bin/env python3
"""edges: the Deskbar's StatusNotifierItem and dbusmenu at the protocol's
edges, driven by a stand-in panel: property reads, the exported menu and
choices from it (while the menu shows and after), bogus ids, requests too
large to be a panel's, a panel that vanishes mid-menu or never says the
menu closed, ContextMenu opening the kit's own popup at the panel's point.

Run by edges.sh inside a session of its own (Deskbar, a stand-in watcher,
Vrennel installed). Every call has a timeout; every failure says what was
expected and what came.
"""
import os
import subprocess
import sys
import time

import dbus

BIN = os.path.join(os.environ["VRN_BUILD_DIR"], "bin")
PROPERTY = os.path.join(os.environ["XDG_CONFIG_HOME"],
                        "Sorvanti/Vrennel/property")
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPS = "org.freedesktop.DBus.Properties"
INVALID = "org.freedesktop.DBus.Error.InvalidArgs"

bus = dbus.SessionBus()
failures = []


def check(what, expected, actual):
    if expected != actual:
        failures.append("%s: expected %r, got %r" % (what, expected, actual))
        print("FAIL:", failures[-1], flush=True)


def note(text):
    print("---", text, flush=True)


def registered():
    watcher = bus.get_object("org.kde.StatusNotifierWatcher",
                             "/StatusNotifierWatcher")
    return [str(s) for s in watcher.Get(
        "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems",
        dbus_interface=PROPS, timeout=5)]


def wait_for(what, predicate, seconds=10):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    failures.append("waited %ss for: %s" % (seconds, what))
    print("FAIL:", failures[-1], flush=True)
    return False


def tree(node):
    node_id, props, children = node
    return {"id": int(node_id), "props": {str(k): v for k, v in props.items()},
            "children": [tree(c) for c in children]}


def layout(menu):
    revision, root = menu.GetLayout(0, -1, dbus.Array([], signature="s"),
                                    dbus_interface=MENU, timeout=10)
    return int(revision), tree(root)


def label(node):
    if node["props"].get("type") == "separator":
        return "-"
    return str(node["props"].get("label", "")).replace("__", "_")


def find(node, path):
    for child in node["children"]:
        if label(child) == path[0]:
            return child if len(path) == 1 else find(child, path[1:])
    return None


def property_int(field):
    out = subprocess.run([os.path.join(BIN, "message"), PROPERTY],
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith(field + "[0] int32 "):
            return int(line.split()[-1])
    return None


def settles(seconds):
    """Whether the Deskbar's windows handle what is queued (no window is
    held by a menu) within seconds."""
    return subprocess.run([os.path.join(BIN, "display"), "--app",
                           "application/x-vnd.Be-TSKB", "--timeout",
                           str(seconds), "settle"],
                          capture_output=True).returncode == 0


def windows():
    out = subprocess.run([os.path.join(BIN, "display"), "--app",
                          "application/x-vnd.Be-TSKB", "windows"],
                         capture_output=True, text=True).stdout
    return [line.split(None, 8) for line in out.splitlines()]


def error_name(call):
    try:
        call()
    except dbus.exceptions.DBusException as e:
        return e.get_dbus_name()
    return None


name = registered()[0].split("/")[0]
item = bus.get_object(name, "/StatusNotifierItem")
menu = bus.get_object(name, "/MenuBar")

note("the item's properties")
props = item.GetAll(ITEM, dbus_interface=PROPS, timeout=5)
check("Category", "ApplicationStatus", str(props["Category"]))
check("Id", "application/x-vnd.Sorvanti-Vrennel", str(props["Id"]))
check("Title", "application/x-vnd.Sorvanti-Vrennel", str(props["Title"]))
check("Status", "Active", str(props["Status"]))
check("ToolTip title", "application/x-vnd.Sorvanti-Vrennel",
      str(props["ToolTip"][2]))
check("Menu", "/MenuBar", str(props["Menu"]))
check("ItemIsMenu", False, bool(props["ItemIsMenu"]))
pixmaps = {int(w): bytes(d) for w, h, d in props["IconPixmap"]}
check("pixmap sizes", [16, 22, 24, 32, 48], sorted(pixmaps))
for size, data in pixmaps.items():
    check("bytes of the %d pixmap" % size, size * size * 4, len(data))
# Network byte order: the first byte of each pixel is its alpha, and the
# icon is opaque (the view's colour fills it).
check("alpha bytes of the 16 pixmap", {255},
      set(pixmaps[16][i] for i in range(0, len(pixmaps[16]), 4)))
# 32 is 16 doubled, pixel for pixel.
doubled = all(pixmaps[32][((2 * y) * 32 + 2 * x) * 4:((2 * y) * 32 + 2 * x) * 4 + 4]
              == pixmaps[16][(y * 16 + x) * 4:(y * 16 + x) * 4 + 4]
              for y in range(16) for x in range(16))
check("the 32 pixmap doubles the 16 one", True, doubled)
check("dbusmenu Version", 3, int(menu.Get(MENU, "Version",
                                          dbus_interface=PROPS, timeout=5)))

note("the exported menu")
revision, root = layout(menu)
check("top level", ["No Account", "-", "E-mail Settings...", "-",
                    "New Account", "-", "Mail Schedule", "Check Now"],
      [label(c) for c in root["children"]])
no_account = find(root, ["No Account"])
check("No Account enabled", False, bool(no_account["props"].get("enabled",
                                                                 True)))
schedule = find(root, ["Mail Schedule"])
check("Mail Schedule shows a submenu", "submenu",
      str(schedule["props"].get("children-display")))
check("Mail Schedule holds", ["Check Mail"],
      [label(c) for c in schedule["children"]])
never = find(root, ["Mail Schedule", "Check Mail", "Never"])
check("Never marked", (dbus.String("checkmark"), 1),
      (never["props"].get("toggle-type"), never["props"].get("toggle-state")))
weekdays = find(root, ["Mail Schedule", "Check Mail", "Weekdays"])
check("Weekdays unmarked", None, weekdays["props"].get("toggle-state"))
check("property filter", {"label"},
      set(menu.GetLayout(0, -1, ["label"], dbus_interface=MENU,
                         timeout=5)[1][2][2][1].keys()))

note("a choice after the menu was read (a new opening picks it)")
time.sleep(1)
everyday = find(root, ["Mail Schedule", "Check Mail", "Everyday"])
menu.Event(everyday["id"], "clicked", dbus.Int32(0, variant_level=1),
           dbus.UInt32(0), dbus_interface=MENU, timeout=5)
wait_for("check_days 2", lambda: property_int("check_days") == 2)
# The menu that picked the choice was made before it; the next opening
# shows the new schedule.
check("AboutToShow after the choice", True,
      bool(menu.AboutToShow(0, dbus_interface=MENU, timeout=10)))
check("a new revision", True, layout(menu)[0] > revision)
revision, root = layout(menu)
check("Mail Schedule after Everyday", ["Check Mail", "Every", "From", "To"],
      [label(c) for c in find(root, ["Mail Schedule"])["children"]])
check("Everyday marked", 1, find(root, ["Mail Schedule", "Check Mail",
                                        "Everyday"])["props"].get(
                                            "toggle-state"))

note("a choice while the menu shows (Go returns it)")
time.sleep(2.3)   # the last opening's hold is over
check("AboutToShow", True, bool(menu.AboutToShow(0, dbus_interface=MENU,
                                                 timeout=10)))
menu.Event(0, "opened", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
           dbus_interface=MENU, timeout=5)
time.sleep(2.3)   # past the hold of a panel that never says "opened"
check("the window is held while the menu shows", False, settles(1))
revision, root = layout(menu)
continuously = find(root, ["Mail Schedule", "Check Mail", "Continuously"])
menu.Event(continuously["id"], "clicked", dbus.Int32(0, variant_level=1),
           dbus.UInt32(0), dbus_interface=MENU, timeout=5)
wait_for("check_days 3", lambda: property_int("check_days") == 3)
check("the window free after the choice", True, settles(5))

note("closing without a choice")
menu.AboutToShow(0, dbus_interface=MENU, timeout=10)
menu.Event(0, "opened", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
           dbus_interface=MENU, timeout=5)
time.sleep(2.3)
menu.Event(0, "closed", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
           dbus_interface=MENU, timeout=5)
check("the window free after closing", True, settles(3))
check("check_days unchanged", 3, property_int("check_days"))

note("bogus ids")
check("GetLayout of a bogus id", INVALID, error_name(
    lambda: menu.GetLayout(99999, -1, [], dbus_interface=MENU, timeout=5)))
check("Event on a bogus id", INVALID, error_name(
    lambda: menu.Event(-7, "clicked", dbus.Int32(0, variant_level=1),
                       dbus.UInt32(0), dbus_interface=MENU, timeout=5)))
check("AboutToShow of a bogus id", INVALID, error_name(
    lambda: menu.AboutToShow(424242, dbus_interface=MENU, timeout=5)))
check("GetProperty of a bogus id", INVALID, error_name(
    lambda: menu.GetProperty(99999, "label", dbus_interface=MENU, timeout=5)))
check("GetProperty of a bogus name", INVALID, error_name(
    lambda: menu.GetProperty(0, "no-such-thing", dbus_interface=MENU,
                             timeout=5)))
check("GetGroupProperties of bogus ids", [], list(menu.GetGroupProperties(
    [99999, -3], [], dbus_interface=MENU, timeout=5)))
check("EventGroup errors", [12345], [int(i) for i in menu.EventGroup(
    [(12345, "clicked", dbus.Int32(0, variant_level=1), dbus.UInt32(0)),
     (0, "hovered", dbus.Int32(0, variant_level=1), dbus.UInt32(0))],
    dbus_interface=MENU, timeout=5)])
check("check_days after bogus ids", 3, property_int("check_days"))

note("requests too large to be a panel's")
start = time.monotonic()
check("a thousand property names", INVALID, error_name(
    lambda: menu.GetLayout(0, 2 ** 31 - 1, ["label"] + ["x%d" % i for i in
                                                        range(1000)],
                           dbus_interface=MENU, timeout=5)))
check("a hundred thousand ids", INVALID, error_name(
    lambda: menu.GetGroupProperties(dbus.Array(range(100000),
                                               signature="i"), [],
                                    dbus_interface=MENU, timeout=5)))
check("twenty thousand events", INVALID, error_name(
    lambda: menu.EventGroup([(1, "hovered", dbus.Int32(0, variant_level=1),
                              dbus.UInt32(0))] * 20000,
                            dbus_interface=MENU, timeout=10)))
_, deep = menu.GetLayout(0, 2 ** 31 - 1, ["label"], dbus_interface=MENU,
                         timeout=5)
check("the deepest request answered", True, len(deep[2]) > 0)
check("answered quickly", True, time.monotonic() - start < 5)

note("a panel that vanishes mid-menu")
host = subprocess.Popen([sys.executable, "-c", """
import dbus, sys, time
menu = dbus.SessionBus().get_object(sys.argv[1], "/MenuBar")
menu.AboutToShow(0, dbus_interface="com.canonical.dbusmenu", timeout=10)
menu.Event(0, "opened", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
           dbus_interface="com.canonical.dbusmenu", timeout=5)
print("shown", flush=True)
time.sleep(60)
""", name], stdout=subprocess.PIPE, text=True)
check("the stand-in shows the menu", "shown", host.stdout.readline().strip())
time.sleep(2.3)
check("the window is held for the vanishing panel", False, settles(1))
host.kill()
host.wait()
check("the window free once the panel is gone", True, settles(3))
props = item.GetAll(ITEM, dbus_interface=PROPS, timeout=2)
check("the item answers after the panel vanished", "Active",
      str(props["Status"]))

note("a panel that never says the menu closed")
menu.AboutToShow(0, dbus_interface=MENU, timeout=10)
menu.Event(0, "opened", dbus.Int32(0, variant_level=1), dbus.UInt32(0),
           dbus_interface=MENU, timeout=5)
start = time.monotonic()
wait_for("the window free after the longest hold", lambda: settles(1), 25)
check("held no longer than the hold", True, time.monotonic() - start < 20)
check("check_days after the hold", 3, property_int("check_days"))

note("ContextMenu opens the kit's own popup at the panel's point")
before = len(windows())
item.ContextMenu(300, 200, dbus_interface=ITEM, timeout=5)
wait_for("the popup window", lambda: any(
    w[2] == "shown" and float(w[4]) == 300 and float(w[5]) == 200
    for w in windows()))
subprocess.run([os.path.join(BIN, "display"), "--app",
                "application/x-vnd.Be-TSKB", "key", "Escape"])
wait_for("the popup closed", lambda: not any(
    w[2] == "shown" and float(w[4]) == 300 for w in windows()))

if failures:
    sys.exit("%d failure(s)" % len(failures))
print("edges: all passed", flush=True)
