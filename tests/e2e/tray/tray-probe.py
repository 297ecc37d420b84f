#!/usr/bin/env python3
"""tray-probe: what the tray tests read of a StatusNotifierItem and of the
screen.

  tray-probe.py icon SIZE OUT      the item's IconPixmap of SIZE (the first
                                   item the watcher lists), as raw ARGB
  tray-probe.py find SHOT ICON     "X Y" where the 16x16 ICON shows
                                   unchanged on the screen picture SHOT (a
                                   PNG, read through ImageMagick); exit 1
                                   when nowhere
  tray-probe.py red SHOT [X Y]     how many pure red pixels the 16x16 block
                                   at X Y (or the whole picture) holds
  tray-probe.py argb PNG OUT       a 16x16 PNG as raw ARGB, as `icon` writes
"""
import subprocess
import sys

import dbus


def item_proxy(bus):
    watcher = bus.get_object("org.kde.StatusNotifierWatcher",
                             "/StatusNotifierWatcher")
    items = watcher.Get("org.kde.StatusNotifierWatcher",
                        "RegisteredStatusNotifierItems",
                        dbus_interface="org.freedesktop.DBus.Properties",
                        timeout=5)
    for entry in items:
        entry = str(entry)
        if "StatusNotifierItem-" not in entry:
            continue
        name, _, path = entry.partition("/")
        return bus.get_object(name, "/" + path if path else
                              "/StatusNotifierItem")
    sys.exit("no item registered")


def icon(size, out):
    item = item_proxy(dbus.SessionBus())
    pixmaps = item.Get("org.kde.StatusNotifierItem", "IconPixmap",
                       dbus_interface="org.freedesktop.DBus.Properties",
                       timeout=5)
    for width, height, data in pixmaps:
        if width == size and height == size:
            with open(out, "wb") as f:
                f.write(bytes(data))
            return
    sys.exit("no pixmap of size %d" % size)


def screen(shot):
    size = subprocess.run(["identify", "-format", "%w %h", shot],
                          check=True, capture_output=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    rgb = subprocess.run(["convert", shot, "-depth", "8", "RGB:-"],
                         check=True, capture_output=True).stdout
    return width, height, rgb


def pixel(width, rgb, x, y):
    i = (y * width + x) * 3
    return rgb[i], rgb[i + 1], rgb[i + 2]


def find(shot, icon_file):
    width, height, rgb = screen(shot)
    argb = open(icon_file, "rb").read()
    want = [(argb[i + 1], argb[i + 2], argb[i + 3])
            for i in range(0, 16 * 16 * 4, 4)]
    for y in range(0, height - 15):
        for x in range(0, width - 15):
            if pixel(width, rgb, x, y) != want[0]:
                continue
            if all(pixel(width, rgb, x + i % 16, y + i // 16) == want[i]
                   for i in range(256)):
                print(x, y)
                return
    sys.exit("the icon is nowhere on the screen")


def red(shot, x=None, y=None):
    width, height, rgb = screen(shot)
    if x is None:
        print(sum(1 for i in range(0, len(rgb), 3)
                  if rgb[i:i + 3] == bytes((255, 0, 0))))
        return
    print(sum(1 for i in range(256)
              if pixel(width, rgb, x + i % 16, y + i // 16) == (255, 0, 0)))


def argb(png, out):
    width, height, rgb = screen(png)
    with open(out, "wb") as f:
        for i in range(0, width * height * 3, 3):
            f.write(bytes((255,)) + rgb[i:i + 3])


if __name__ == "__main__":
    command = sys.argv[1] if len(sys.argv) > 1 else ""
    if command == "icon" and len(sys.argv) == 4:
        icon(int(sys.argv[2]), sys.argv[3])
    elif command == "find" and len(sys.argv) == 4:
        find(sys.argv[2], sys.argv[3])
    elif command == "red" and len(sys.argv) == 5:
        red(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
    elif command == "red" and len(sys.argv) == 3:
        red(sys.argv[2])
    elif command == "argb" and len(sys.argv) == 4:
        argb(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
