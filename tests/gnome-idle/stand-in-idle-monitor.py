#!/usr/bin/python3
# A stand-in for Mutter's idle monitor on a private session bus. It keeps
# watches as Mutter does: an idle watch stays until it is removed, a
# user-active watch fires once and is gone. A test plays the user through
# the control interface. Each call is printed, and "ready" once the name
# is ours.

import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

BUS_NAME = "org.gnome.Mutter.IdleMonitor"
PATH = "/org/gnome/Mutter/IdleMonitor/Core"
MONITOR = "org.gnome.Mutter.IdleMonitor"
CONTROL = "net.tarvolin.Test.IdleControl"

# What GetIdletime reports for a user gone idle: beyond any timeout a
# runner accepts (a week).
IDLE_MS = 10**9


def note(*words):
    print(*words, flush=True)


class Monitor(dbus.service.Object):
    def __init__(self, bus, name):
        super().__init__(bus, PATH)
        self.name = name
        self.watches = {}  # id -> "idle" or "active"
        self.next_id = 1
        self.idle = False
        self.active_before_watch = False

    def add(self, kind):
        watch = self.next_id
        self.next_id += 1
        self.watches[watch] = kind
        return watch

    @dbus.service.method(MONITOR, in_signature="", out_signature="t")
    def GetIdletime(self):
        note("GetIdletime")
        return dbus.UInt64(IDLE_MS if self.idle else 0)

    @dbus.service.method(MONITOR, in_signature="t", out_signature="u")
    def AddIdleWatch(self, interval):
        if interval == 0:
            raise dbus.exceptions.DBusException("Invalid interval", name="org.freedesktop.DBus.Error.InvalidArgs")
        watch = self.add("idle")
        note("AddIdleWatch", int(interval), watch)
        return dbus.UInt32(watch)

    @dbus.service.method(MONITOR, in_signature="", out_signature="u")
    def AddUserActiveWatch(self):
        watch = self.add("active")
        note("AddUserActiveWatch", watch)
        if self.active_before_watch:
            # The user came back before this watch existed: it saw nothing.
            self.active_before_watch = False
            self.idle = False
        return dbus.UInt32(watch)

    @dbus.service.method(MONITOR, in_signature="u", out_signature="")
    def RemoveWatch(self, watch):
        self.watches.pop(int(watch), None)
        note("RemoveWatch", int(watch))

    @dbus.service.signal(MONITOR, signature="u")
    def WatchFired(self, watch):
        note("WatchFired", int(watch))

    # The user, as a test plays it.

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def BecomeIdle(self):
        self.idle = True
        for watch, kind in list(self.watches.items()):
            if kind == "idle":
                self.WatchFired(dbus.UInt32(watch))

    # Idle past every watch, which stay unfired: Mutter holds its idle
    # watches while gnome-session says idle is inhibited.
    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def BecomeIdleHeld(self):
        self.idle = True

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def BecomeActive(self):
        self.idle = False
        for watch, kind in list(self.watches.items()):
            if kind == "active":
                del self.watches[watch]
                self.WatchFired(dbus.UInt32(watch))

    # The next user-active watch comes just after the user's input.
    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def ActiveBeforeNextWatch(self):
        self.active_before_watch = True

    # Any id, as another client's watch or one already removed.
    @dbus.service.method(CONTROL, in_signature="u", out_signature="")
    def FireWatch(self, watch):
        self.WatchFired(dbus.UInt32(watch))

    # The compositor's name goes while its connection stays.
    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def ReleaseName(self):
        note("ReleaseName")
        GLib.idle_add(self.release)

    def release(self):
        self.connection.release_name(BUS_NAME)
        return False


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    name = dbus.service.BusName(BUS_NAME, bus, do_not_queue=True)
    Monitor(bus, name)
    note("ready")
    GLib.MainLoop().run()


main()
