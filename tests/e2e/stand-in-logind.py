#!/usr/bin/python3
# A stand-in for systemd-logind on a private bus, as much of it as xss-lock
# asks for: the session of a pid, a sleep inhibitor, and the idle and locked
# hints. It prints each call, so a failing test can show what xss-lock did,
# and "ready" once it owns its name.

import os
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

BUS_NAME = "org.freedesktop.login1"
MANAGER_PATH = "/org/freedesktop/login1"
SESSION_PATH = "/org/freedesktop/login1/session/c1"
MANAGER = "org.freedesktop.login1.Manager"
SESSION = "org.freedesktop.login1.Session"
PROPERTIES = "org.freedesktop.DBus.Properties"


def note(*words):
    print(*words, flush=True)


class Session(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, SESSION_PATH)
        self.hints = {"IdleHint": False, "LockedHint": False}

    @dbus.service.method(SESSION, in_signature="b", out_signature="")
    def SetIdleHint(self, idle):
        self.hints["IdleHint"] = bool(idle)
        note("SetIdleHint", bool(idle))

    @dbus.service.method(SESSION, in_signature="b", out_signature="")
    def SetLockedHint(self, locked):
        self.hints["LockedHint"] = bool(locked)
        note("SetLockedHint", bool(locked))

    @dbus.service.signal(SESSION, signature="")
    def Lock(self):
        pass

    @dbus.service.signal(SESSION, signature="")
    def Unlock(self):
        pass

    @dbus.service.method(PROPERTIES, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        values = {"Id": "c1", "Active": True}
        values.update(self.hints)
        return values if interface == SESSION else {}

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.GetAll(interface)[name]


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, MANAGER_PATH)
        self.inhibitors = []

    @dbus.service.method(MANAGER, in_signature="u", out_signature="o")
    def GetSessionByPID(self, pid):
        note("GetSessionByPID", int(pid))
        return dbus.ObjectPath(SESSION_PATH)

    @dbus.service.method(MANAGER, in_signature="s", out_signature="o")
    def GetSession(self, session_id):
        note("GetSession", str(session_id))
        return dbus.ObjectPath(SESSION_PATH)

    @dbus.service.method(MANAGER, in_signature="ssss", out_signature="h")
    def Inhibit(self, what, who, why, mode):
        note("Inhibit", str(what), str(who), str(mode))
        # The caller holds the read end; we keep the write end open, as
        # logind does until the lock is released.
        read_end, write_end = os.pipe()
        self.inhibitors.append(write_end)
        fd = dbus.types.UnixFd(read_end)
        os.close(read_end)
        return fd

    @dbus.service.signal(MANAGER, signature="b")
    def PrepareForSleep(self, starting):
        pass


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    keep = [Manager(bus), Session(bus)]
    name = dbus.service.BusName(BUS_NAME, bus)
    note("ready")
    GLib.MainLoop().run()
    del keep, name


if __name__ == "__main__":
    main()
