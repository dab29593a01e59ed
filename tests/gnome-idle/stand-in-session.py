#!/usr/bin/python3
# Stand-ins for gnome-session's inhibitors and GNOME Shell's shield on a
# private session bus, as a runner sees them:
#
# - org.gnome.SessionManager: Inhibit/Uninhibit/IsInhibited, the
#   InhibitedActions property, InhibitorAdded/InhibitorRemoved. An app's
#   inhibitors go with it when it leaves the bus, as gnome-session's do.
# - the shield: GetActive/SetActive/Lock and ActiveChanged, under the
#   shell's own name (org.gnome.Shell.ScreenShield), or with --public-shield
#   under the public one that GNOME's proxy owns (org.gnome.ScreenSaver).
#
#   stand-in-session.py ADDRESS [--no-session] [--no-shield] [--public-shield]
#                               [--signals=all|properties|inhibitors]
#
# --signals picks what gnome-session says of a change: both, as GNOME 3.36
# and later do, only the property, or only the older InhibitorAdded and
# InhibitorRemoved. A test brings the shield in later, as a shell that
# builds it after the runner has started, through the control name's
# AddShield. Each call is printed, and "ready" once the names are ours.

import argparse

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SESSION_NAME = "org.gnome.SessionManager"
SESSION_PATH = "/org/gnome/SessionManager"
SESSION = "org.gnome.SessionManager"
SHELL_SHIELD_NAME = "org.gnome.Shell.ScreenShield"
PUBLIC_SHIELD_NAME = "org.gnome.ScreenSaver"
SHIELD_PATH = "/org/gnome/ScreenSaver"
SHIELD = "org.gnome.ScreenSaver"
PROPERTIES = "org.freedesktop.DBus.Properties"
CONTROL_NAME = "net.tarvolin.Test.Session"
CONTROL_PATH = "/net/tarvolin/Test/Session"
CONTROL = "net.tarvolin.Test.SessionControl"


def note(*words):
    print(*words, flush=True)


class SessionManager(dbus.service.Object):
    def __init__(self, bus, signals):
        super().__init__(bus, SESSION_PATH)
        self.bus = bus
        self.signals = signals
        self.inhibitors = {}  # cookie -> (sender, flags)
        self.next_cookie = 1
        self.watches = {}  # sender -> name owner watch

    def actions(self):
        flags = 0
        for _, inhibitor_flags in self.inhibitors.values():
            flags |= inhibitor_flags
        return flags

    def changed(self, cookie, added, before):
        path = dbus.ObjectPath("/org/gnome/SessionManager/Inhibitor%d" % cookie)
        if self.signals in ("all", "inhibitors"):
            if added:
                self.InhibitorAdded(path)
            else:
                self.InhibitorRemoved(path)
        if self.signals in ("all", "properties") and self.actions() != before:
            self.PropertiesChanged(SESSION, {"InhibitedActions": dbus.UInt32(self.actions())}, [])

    @dbus.service.method(SESSION, in_signature="susu", out_signature="u", sender_keyword="sender")
    def Inhibit(self, app_id, toplevel_xid, reason, flags, sender=None):
        before = self.actions()
        cookie = self.next_cookie
        self.next_cookie += 1
        self.inhibitors[cookie] = (sender, int(flags))
        note("Inhibit", app_id, int(flags), cookie)
        if sender not in self.watches:
            self.watches[sender] = self.bus.watch_name_owner(sender, lambda owner, s=sender: self.gone(s, owner))
        self.changed(cookie, True, before)
        return dbus.UInt32(cookie)

    @dbus.service.method(SESSION, in_signature="u", out_signature="")
    def Uninhibit(self, cookie):
        self.remove(int(cookie))

    def remove(self, cookie):
        if cookie not in self.inhibitors:
            return
        before = self.actions()
        del self.inhibitors[cookie]
        note("Uninhibit", cookie)
        self.changed(cookie, False, before)

    def gone(self, sender, owner):
        if owner:
            return
        for cookie, (inhibitor_sender, _) in list(self.inhibitors.items()):
            if inhibitor_sender == sender:
                self.remove(cookie)

    @dbus.service.method(SESSION, in_signature="u", out_signature="b")
    def IsInhibited(self, flags):
        answer = (self.actions() & int(flags)) != 0
        note("IsInhibited", int(flags), answer)
        return answer

    @dbus.service.signal(SESSION, signature="o")
    def InhibitorAdded(self, path):
        pass

    @dbus.service.signal(SESSION, signature="o")
    def InhibitorRemoved(self, path):
        pass

    @dbus.service.method(PROPERTIES, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        if interface == SESSION and name == "InhibitedActions":
            return dbus.UInt32(self.actions())
        raise dbus.exceptions.DBusException("No such property", name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.signal(PROPERTIES, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass


class Shield(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, SHIELD_PATH)
        self.active = False

    @dbus.service.method(SHIELD, in_signature="", out_signature="b")
    def GetActive(self):
        note("GetActive", self.active)
        return self.active

    @dbus.service.method(SHIELD, in_signature="b", out_signature="")
    def SetActive(self, active):
        note("SetActive", bool(active))
        if bool(active) != self.active:
            self.active = bool(active)
            self.ActiveChanged(self.active)

    @dbus.service.method(SHIELD, in_signature="", out_signature="")
    def Lock(self):
        self.SetActive(True)

    @dbus.service.signal(SHIELD, signature="b")
    def ActiveChanged(self, active):
        pass


class Control(dbus.service.Object):
    def __init__(self, bus, names):
        super().__init__(bus, CONTROL_PATH)
        self.bus = bus
        self.names = names

    @dbus.service.method(CONTROL, in_signature="", out_signature="")
    def AddShield(self):
        note("AddShield")
        Shield(self.bus)
        self.names.append(dbus.service.BusName(SHELL_SHIELD_NAME, self.bus, do_not_queue=True))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("address")
    parser.add_argument("--no-session", action="store_true")
    parser.add_argument("--no-shield", action="store_true")
    parser.add_argument("--public-shield", action="store_true")
    parser.add_argument("--signals", choices=("all", "properties", "inhibitors"), default="all")
    args = parser.parse_args()
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.bus.BusConnection(args.address)
    names = []
    if not args.no_session:
        names.append(dbus.service.BusName(SESSION_NAME, bus, do_not_queue=True))
        SessionManager(bus, args.signals)
    if not args.no_shield:
        shield_name = PUBLIC_SHIELD_NAME if args.public_shield else SHELL_SHIELD_NAME
        names.append(dbus.service.BusName(shield_name, bus, do_not_queue=True))
        Shield(bus)
    names.append(dbus.service.BusName(CONTROL_NAME, bus, do_not_queue=True))
    Control(bus, names)
    note("ready")
    GLib.MainLoop().run()


main()
