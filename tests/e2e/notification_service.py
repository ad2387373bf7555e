#!/usr/bin/python3
"""A desktop notification service of the tests' own, on the session bus of
DBUS_SESSION_BUS_ADDRESS: it owns org.freedesktop.Notifications and writes
each call of Notify it gets, as one JSON object a line, to LOG (the
arguments, the hints unpacked, the id it answered with or null). Ids are
given as a desktop gives them: a notification that replaces one still shown
keeps its id, anything else gets a new one.

MODE answering: answers every call at once.
MODE silent:    takes every call and never answers (a desktop shell that
                hangs); the calls are written all the same.
READY is written once the name is owned.

Usage: notification_service.py LOG MODE READY
As a module: calls(LOG) gives the calls written so far."""
import json
import sys

INTERFACE = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="Notify">
      <arg name="app_name" type="s" direction="in"/>
      <arg name="replaces_id" type="u" direction="in"/>
      <arg name="app_icon" type="s" direction="in"/>
      <arg name="summary" type="s" direction="in"/>
      <arg name="body" type="s" direction="in"/>
      <arg name="actions" type="as" direction="in"/>
      <arg name="hints" type="a{sv}" direction="in"/>
      <arg name="expire_timeout" type="i" direction="in"/>
      <arg name="id" type="u" direction="out"/>
    </method>
    <method name="GetCapabilities">
      <arg name="capabilities" type="as" direction="out"/>
    </method>
    <method name="GetServerInformation">
      <arg name="name" type="s" direction="out"/>
      <arg name="vendor" type="s" direction="out"/>
      <arg name="version" type="s" direction="out"/>
      <arg name="spec_version" type="s" direction="out"/>
    </method>
    <method name="CloseNotification">
      <arg name="id" type="u" direction="in"/>
    </method>
    <signal name="NotificationClosed">
      <arg name="id" type="u"/>
      <arg name="reason" type="u"/>
    </signal>
  </interface>
</node>
"""


def calls(log):
    """The Notify calls written to LOG so far, oldest first."""
    try:
        with open(log, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]
    except FileNotFoundError:
        return []


def serve(log, mode, ready):
    import time
    from gi.repository import Gio, GLib

    shown = set()
    unanswered = []  # the silent service's calls, held so that none is answered
    last = [0]

    def answer(invocation, signature, values):
        if mode == "silent":
            unanswered.append(invocation)
        else:
            invocation.return_value(GLib.Variant(signature, values))

    def on_call(connection, sender, path, interface, method, parameters, invocation):
        if method == "Notify":
            app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout = parameters.unpack()
            if replaces_id in shown:
                given = replaces_id
            else:
                last[0] += 1
                given = last[0]
                shown.add(given)
            record = dict(app_name=app_name, replaces_id=replaces_id, app_icon=app_icon, summary=summary, body=body,
                          actions=actions, hints=hints, expire_timeout=expire_timeout,
                          id=None if mode == "silent" else given, at=time.monotonic())
            with open(log, "a", encoding="utf-8") as f:
                f.write(json.dumps(record) + "\n")
            answer(invocation, "(u)", (given,))
        elif method == "GetCapabilities":
            answer(invocation, "(as)", (["body", "body-markup"],))
        elif method == "GetServerInformation":
            answer(invocation, "(ssss)", ("orvika-tests", "orvika", "1", "1.2"))
        elif method == "CloseNotification":
            answer(invocation, "()", ())

    node = Gio.DBusNodeInfo.new_for_xml(INTERFACE)

    def on_bus(connection, name):
        connection.register_object("/org/freedesktop/Notifications", node.interfaces[0], on_call, None, None)

    def on_name(connection, name):
        with open(ready, "w") as f:
            f.write("ready\n")

    def on_lost(connection, name):
        sys.exit(f"notification_service: could not own {name}")

    Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.Notifications", Gio.BusNameOwnerFlags.NONE,
                     on_bus, on_name, on_lost)
    GLib.MainLoop().run()


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[2] not in ("answering", "silent"):
        sys.exit(__doc__)
    serve(*sys.argv[1:])
