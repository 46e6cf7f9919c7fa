#!/usr/bin/python3
"""Watches a program's windows on an X server with no window manager, as a window manager would.

  x11-watch.py ping WINDOW SECONDS INTERVAL_MS LIMIT_MS
      Sends WINDOW a _NET_WM_PING every INTERVAL_MS for SECONDS and waits for each answer, which
      the program sends to the root window. Prints every latency and the worst; fails unless
      every ping was answered within LIMIT_MS.
  x11-watch.py escape WINDOW LIMIT_MS WATCH_SECONDS [--focus OTHER] [--unmanaged-too]
      Gives WINDOW (or OTHER) the keyboard focus and presses Esc there through XTEST; fails unless
      WINDOW is unmapped within LIMIT_MS, or if any other window is mapped in the WATCH_SECONDS
      after.
      Windows that bypass the window manager (menus, tool tips) count only with --unmanaged-too:
      Wine, managing its windows itself, maps every window so.
  x11-watch.py click WINDOW X Y LIMIT_MS WATCH_SECONDS [--unmanaged-too]
      The same, for a click of the first mouse button at X, Y in WINDOW through XTEST, the button
      held down for 150 ms as a hand does.
  x11-watch.py close WINDOW LIMIT_MS WATCH_SECONDS [--unmanaged-too]
      The same, for the window's close box: WM_DELETE_WINDOW, as a window manager sends it.

Needs python3-xlib (Debian's). WINDOW is a window id as xdotool prints it.
"""

import select
import sys
import time

from Xlib import X, XK, display
from Xlib.ext import xtest
from Xlib.protocol import event


def ms(seconds):
    return seconds * 1000.0


def events_until(d, deadline):
    """Yields (time of arrival, event) until the deadline."""
    while True:
        while d.pending_events():
            yield time.monotonic(), d.next_event()
        left = deadline - time.monotonic()
        if left <= 0:
            return
        select.select([d.fileno()], [], [], left)
        # Reading the socket is done by pending_events.


def root_watch(d):
    root = d.screen().root
    # Qt sends the answer to a ping to the root with StructureNotify|SubstructureRedirect: the
    # first is enough to receive it. Taking SubstructureRedirect would make this script the window
    # manager, and the windows that the program maps later would wait for it to map them.
    # SubstructureNotify tells when the program's windows are mapped and unmapped.
    root.change_attributes(event_mask=X.StructureNotifyMask | X.SubstructureNotifyMask)
    d.sync()
    return root


def ping(window_id, seconds, interval_ms, limit_ms):
    d = display.Display()
    root = root_watch(d)
    window = d.create_resource_object("window", window_id)
    wm_protocols = d.intern_atom("WM_PROTOCOLS")
    net_wm_ping = d.intern_atom("_NET_WM_PING")
    protocols = window.get_wm_protocols() or []
    if net_wm_ping not in protocols:
        print("window 0x%x does not take _NET_WM_PING" % window_id)
        return 1

    count = max(1, int(seconds * 1000 / interval_ms))
    sent = {}  # stamp -> time sent
    answered = {}  # stamp -> latency in seconds
    start = time.monotonic()
    # Stamps that cannot be confused with anything the server hands out; the answer carries it.
    first_stamp = 0x5A000000
    for i in range(count + 1):
        due = start + i * interval_ms / 1000.0
        if i == count:
            # The last ping may still be answered: wait as long as the limit, and a little.
            due = start + (count - 1) * interval_ms / 1000.0 + 4 * limit_ms / 1000.0
        for arrived, ev in events_until(d, due):
            if ev.type != X.ClientMessage or ev.window != root:
                continue
            if ev.client_type != wm_protocols or ev.data[0] != 32:
                continue
            values = ev.data[1]
            if values[0] != net_wm_ping or values[1] not in sent or values[1] in answered:
                continue
            answered[values[1]] = arrived - sent[values[1]]
        if i == count:
            break
        stamp = first_stamp + i
        message = event.ClientMessage(
            window=window,
            client_type=wm_protocols,
            data=(32, [net_wm_ping, stamp, window_id, 0, 0]),
        )
        sent[stamp] = time.monotonic()
        window.send_event(message, event_mask=0)
        d.flush()

    late = [s for s in sent if s not in answered or answered[s] > limit_ms / 1000.0]
    latencies = [ms(answered[s]) for s in sorted(answered)]
    print(
        "pings: %d sent over %.1f s, %d answered, %d within %d ms"
        % (len(sent), count * interval_ms / 1000.0, len(answered), len(sent) - len(late), limit_ms)
    )
    if latencies:
        print("latency: worst %.1f ms, median %.1f ms" % (max(latencies),
                                                          sorted(latencies)[len(latencies) // 2]))
    print("latencies (ms): " + " ".join(
        ("%.1f" % ms(answered[s])) if s in answered else "none" for s in sorted(sent)))
    return 0 if not late else 1


def window_name(d, wid):
    try:
        w = d.create_resource_object("window", wid)
        name = w.get_full_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
        if name:
            return name.value.decode("utf-8", "replace")
        return w.get_wm_name() or ""
    except Exception:  # a window gone meanwhile
        return "?"


def press_escape(d, window, focus_id):
    d.create_resource_object("window", focus_id).set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    time.sleep(0.3)
    keycode = d.keysym_to_keycode(XK.string_to_keysym("Escape"))
    pressed = time.monotonic()
    xtest.fake_input(d, X.KeyPress, keycode)
    xtest.fake_input(d, X.KeyRelease, keycode)
    d.flush()
    return pressed


def press_mouse(d, window, x, y):
    at = d.screen().root.translate_coords(window, x, y)
    xtest.fake_input(d, X.MotionNotify, x=at.x, y=at.y)
    d.sync()
    time.sleep(0.3)
    xtest.fake_input(d, X.ButtonPress, 1)
    d.flush()
    time.sleep(0.15)
    released = time.monotonic()
    xtest.fake_input(d, X.ButtonRelease, 1)
    d.flush()
    return released


def press_close_box(d, window):
    wm_protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    message = event.ClientMessage(window=window, client_type=wm_protocols,
                                  data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    sent = time.monotonic()
    window.send_event(message)
    d.flush()
    return sent


def dismiss(window_id, how, limit_ms, watch_seconds, unmanaged_too, focus_id=None, x=0, y=0):
    """Presses `how` (Esc, a click, the close box) and watches the window go."""
    d = display.Display()
    root_watch(d)
    window = d.create_resource_object("window", window_id)
    if window.get_attributes().map_state != X.IsViewable:
        print("window 0x%x is not shown" % window_id)
        return 1
    if how == "Esc":
        pressed = press_escape(d, window, focus_id)
    elif how == "click":
        pressed = press_mouse(d, window, x, y)
    else:
        pressed = press_close_box(d, window)

    gone = None
    mapped = []
    for arrived, ev in events_until(d, pressed + watch_seconds):
        if ev.type in (X.UnmapNotify, X.DestroyNotify) and ev.window.id == window_id and gone is None:
            gone = arrived - pressed
        elif ev.type == X.MapNotify and ev.window.id != window_id:
            # Menus and tool tips bypass the window manager; a message box does not.
            if unmanaged_too or not ev.override:
                mapped.append((arrived - pressed, ev.window.id))
    status = 0
    if gone is None:
        print("%s: the window stayed for %.1f s" % (how, watch_seconds))
        status = 1
    else:
        print("%s: the window was gone after %.1f ms" % (how, ms(gone)))
        if ms(gone) > limit_ms:
            status = 1
    for when, wid in mapped:
        print("a window appeared %.1f s after %s: 0x%x '%s'" % (when, how, wid, window_name(d, wid)))
        status = 1
    if not mapped:
        print("no window appeared in the %.1f s after %s" % (watch_seconds, how))
    return status


def main(argv):
    args = argv[1:]
    unmanaged_too = "--unmanaged-too" in args
    if unmanaged_too:
        args.remove("--unmanaged-too")
    if len(args) == 5 and args[0] == "ping":
        return ping(int(args[1], 0), float(args[2]), float(args[3]), float(args[4]))
    if len(args) in (4, 6) and args[0] == "escape":
        focus = int(args[1], 0)
        if len(args) == 6:
            if args[4] != "--focus":
                sys.stderr.write(__doc__)
                return 2
            focus = int(args[5], 0)
        return dismiss(int(args[1], 0), "Esc", float(args[2]), float(args[3]), unmanaged_too,
                       focus_id=focus)
    if len(args) == 6 and args[0] == "click":
        return dismiss(int(args[1], 0), "click", float(args[4]), float(args[5]), unmanaged_too,
                       x=int(args[2]), y=int(args[3]))
    if len(args) == 4 and args[0] == "close":
        return dismiss(int(args[1], 0), "close box", float(args[2]), float(args[3]), unmanaged_too)
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
