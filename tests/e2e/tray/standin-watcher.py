#!/usr/bin/env python3
"""standin-watcher: an org.kde.StatusNotifierWatcher of the tests' own, for
the edges of the protocol that the real panel never shows.

  standin-watcher.py [--mute]

It owns the watcher's name, lists the items that register (dropping those
whose bus name goes away), and prints "ready" once it owns the name. With
--mute it owns the name but never answers a registration, like a watcher
that hangs.
"""
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
mute = "--mute" in sys.argv


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items = []
        bus.add_signal_receiver(self.owner_changed, "NameOwnerChanged",
                                "org.freedesktop.DBus")

    def owner_changed(self, name, old, new):
        if new:
            return
        for item in list(self.items):
            if item.split("/")[0] == name:
                self.items.remove(item)
                self.StatusNotifierItemUnregistered(item)

    @dbus.service.method(WATCHER, in_signature="s", out_signature="",
                         sender_keyword="sender", async_callbacks=("ok", "err"))
    def RegisterStatusNotifierItem(self, service, sender=None, ok=None,
                                   err=None):
        if mute:
            return   # never answered
        entry = service if not service.startswith("/") else sender + service
        if entry not in self.items:
            self.items.append(entry)
            self.StatusNotifierItemRegistered(entry)
        ok()

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemUnregistered(self, service):
        pass

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss",
                         out_signature="v")
    def Get(self, interface, prop):
        return self.GetAll(interface)[prop]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s",
                         out_signature="a{sv}")
    def GetAll(self, interface):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.items,
                                                        signature="s"),
            "IsStatusNotifierHostRegistered": True,
            "ProtocolVersion": dbus.Int32(0),
        }


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
watcher = Watcher(bus)
name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
print("ready", flush=True)
GLib.MainLoop().run()
