#!/usr/bin/python3
# A stand-in for GDM on a private system bus, for a headless GNOME Shell:
# the shell builds its screen shield (and with it org.gnome.ScreenSaver)
# only where GDM says its version, as a session started by GDM has it.
# Prints "ready" once the name is ours, and ends with its bus.
#
#   stand-in-display-manager.py ADDRESS

import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

NAME = "org.gnome.DisplayManager"
PATH = "/org/gnome/DisplayManager/Manager"
MANAGER = "org.gnome.DisplayManager.Manager"
PROPERTIES = "org.freedesktop.DBus.Properties"
# Any version the shell takes for one that can lock (3.5.91 or later).
VERSION = "43.0"


class Manager(dbus.service.Object):
    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == MANAGER and name == "Version":
            return dbus.String(VERSION, variant_level=1)
        raise dbus.exceptions.DBusException("No such property", name="org.freedesktop.DBus.Error.InvalidArgs")


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(sys.argv[1])
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    Manager(bus, PATH)
    loop = GLib.MainLoop()
    # A bus of the caller's own, which goes when the session is over.
    bus.call_on_disconnection(lambda connection: loop.quit())
    print("ready", flush=True)
    loop.run()
    del name


main()
