"""Runs the real program under Xvfb and drives its page through WebKitWebDriver.

Everything here is standard library only: an X server per test run on a display it picks itself, a
session bus and the driver around the program, a small WebDriver client, the window title read
through Xlib, and a PNG decoder for the screenshots.
"""
import ctypes
import json
import os
import shutil
import socket
import struct
import subprocess
import tempfile
import threading
import time
import urllib.error
import urllib.request
import zlib

WAIT_SECONDS = 30.0


def wait_until(check, what, timeout=WAIT_SECONDS, interval=0.05):
    """Polls `check` until it returns a true value, which is returned. The pause between polls
    grows from `interval` to five times it: each poll costs the busy program a little time."""
    deadline = time.monotonic() + timeout
    pause = interval
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(pause)
        pause = min(pause * 1.5, interval * 5)


def wait_for_heading_focus(driver, heading):
    """Waits until the card's heading `heading` holds the focus. The page puts it there at start and
    after every step change, in an effect that may run well after the step is shown on a busy
    machine: a control focused before then loses the focus to it."""
    wait_until(lambda: driver.script(
        "const e = document.activeElement;"
        " return e.classList.contains('card-heading__title') && e.textContent === arguments[0]", heading),
        f"the heading {heading} to take the focus")


class VirtualDisplay:
    """An Xvfb server on a display number that it chooses itself."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    self.close()
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.name = ":" + number.decode().strip()

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


# The driver listens on loopback: never route its requests through a proxy from the environment.
_DIRECT = urllib.request.build_opener(urllib.request.ProxyHandler({}))


def without_proxies(env):
    """The environment less its proxy variables, so loopback traffic stays on this machine."""
    return {key: value for key, value in env.items() if not key.lower().endswith("_proxy")}


class WebDriverError(RuntimeError):
    pass


class Driver:
    """WebKitWebDriver with its session bus, for one program binary and one home folder."""

    def __init__(self, display, home, program):
        self.program = program
        self.port = free_port()
        env = {key: value for key, value in without_proxies(os.environ).items()
               if not key.startswith(("XDG_", "WAYLAND", "DBUS_", "WEBKIT_"))}
        env.update(DISPLAY=display, HOME=home, NO_AT_BRIDGE="1", GDK_BACKEND="x11")
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            ["dbus-run-session", "--", "WebKitWebDriver", f"--port={self.port}"],
            env=env, stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        self.base = f"http://127.0.0.1:{self.port}"
        wait_until(self._ready, "WebKitWebDriver to listen")
        self.session = None

    def _ready(self):
        if self.process.poll() is not None:
            raise RuntimeError("WebKitWebDriver ended: " + self.output())
        try:
            return self.call("GET", "/status").get("ready", False)
        except (urllib.error.URLError, ConnectionError):
            return False

    def output(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def call(self, method, path, body=None, timeout=60):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with _DIRECT.open(request, timeout=timeout) as response:
                return json.loads(response.read() or b"{}").get("value")
        except urllib.error.HTTPError as error:
            raise WebDriverError(error.read().decode(errors="replace")) from None

    def start_session(self):
        capabilities = {"capabilities": {"alwaysMatch": {
            "webkitgtk:browserOptions": {"binary": self.program, "args": []}}}}
        value = self.call("POST", "/session", capabilities, timeout=90)
        self.session = value["sessionId"]

    def end_session(self):
        if self.session is not None:
            try:
                self.call("DELETE", f"/session/{self.session}")
            finally:
                self.session = None

    def s(self, method, path, body=None):
        return self.call(method, f"/session/{self.session}{path}", body)

    def script(self, source, *args):
        return self.s("POST", "/execute/sync", {"script": source, "args": list(args)})

    def async_script(self, source, *args):
        return self.s("POST", "/execute/async", {"script": source, "args": list(args)})

    # How far each element lies outside the window, in pixels, two frames on: the page may still act
    # in the next one. None for an element that is not there; ":focus" stands for the focused one.
    OUT_OF_VIEW = ("const done = arguments[arguments.length - 1];"
                   " requestAnimationFrame(() => requestAnimationFrame(() => done(arguments[0].map(css => {"
                   "   const e = css === ':focus' ? document.activeElement : document.querySelector(css);"
                   "   if (!e || e === document.body) return null;"
                   "   const box = e.getBoundingClientRect();"
                   "   return Math.max(0, -box.top) + Math.max(0, box.bottom - innerHeight); }))));")

    def out_of_view(self, *selectors):
        return self.async_script(self.OUT_OF_VIEW, list(selectors))

    def resize(self, width, height):
        """Sets the window's size and waits until the page has it."""
        self.s("POST", "/window/rect", {"width": width, "height": height})
        wait_until(lambda: self.script("return [innerWidth, innerHeight]") == [width, height],
                   f"the window at {width}x{height}")

    def press_keys(self, *keys):
        """Presses and releases each key in turn (WebDriver key values such as "\\ue015")."""
        strokes = [{"type": kind, "value": key} for key in keys for kind in ("keyDown", "keyUp")]
        self.s("POST", "/actions", {"actions": [{"type": "key", "id": "keys", "actions": strokes}]})

    def program_pid(self):
        """The process id of the program the driver started, or None."""
        target = os.path.realpath(self.program)
        for pid in descendants(self.process.pid):
            try:
                if os.path.realpath(f"/proc/{pid}/exe") == target:
                    return pid
            except OSError:
                continue
        return None

    def close(self):
        try:
            self.end_session()
        except Exception:
            pass
        if self.process.poll() is None:
            os.killpg(self.process.pid, 15)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, 9)
                self.process.wait()
        self.log.close()


def descendants(pid):
    """The process ids of every process below `pid`, children first."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except (OSError, IndexError):
            continue
    found, queue = [], [pid]
    while queue:
        current = queue.pop()
        for child in children.get(current, []):
            found.append(child)
            queue.append(child)
    return found


def is_running(pid):
    """True while the process exists and has not ended (a zombie has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except OSError:
        return False


class SilentRelay:
    """A loopback server that takes connections and never answers them."""

    def __init__(self):
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen()
        self.base_url = f"http://127.0.0.1:{self.server.getsockname()[1]}"
        self.connections = 0
        self.held = []
        self.thread = threading.Thread(target=self._accept, daemon=True)
        self.thread.start()

    def _accept(self):
        while True:
            try:
                connection, _ = self.server.accept()
            except OSError:
                return
            self.held.append(connection)
            self.connections += 1

    def close(self):
        try:
            self.server.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.server.close()
        for connection in self.held:
            connection.close()


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class_", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                ("pad", ctypes.c_long * 12)]  # an XEvent is 24 longs


CLIENT_MESSAGE = 33
IS_VIEWABLE = 2
Z_PIXMAP = 2


class X11:
    """A connection to an X display through Xlib: window titles and window contents."""

    def __init__(self, display):
        xlib = self.xlib = ctypes.CDLL("libX11.so.6")
        xlib.XOpenDisplay.restype = ctypes.c_void_p
        xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        xlib.XDefaultRootWindow.restype = ctypes.c_ulong
        xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        xlib.XInternAtom.restype = ctypes.c_ulong
        xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        xlib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                    ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                    ctypes.POINTER(ctypes.c_uint)]
        xlib.XGetWindowProperty.argtypes = [
            ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long, ctypes.c_long, ctypes.c_int,
            ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_int),
            ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        xlib.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
        xlib.XGetImage.restype = ctypes.POINTER(XImage)
        xlib.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                   ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        xlib.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        xlib.XFree.argtypes = [ctypes.c_void_p]
        xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # Errors such as a window that vanished between two calls are reported, not fatal.
        self._error_handler = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        xlib.XSetErrorHandler(self._error_handler)
        self.dpy = xlib.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display}")
        self.names = [xlib.XInternAtom(self.dpy, b"_NET_WM_NAME", 0), xlib.XInternAtom(self.dpy, b"WM_NAME", 0)]

    def close(self):
        self.xlib.XCloseDisplay(self.dpy)

    def title_of(self, window):
        xlib = self.xlib
        for atom in self.names:
            actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
            count, remaining, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
            status = xlib.XGetWindowProperty(self.dpy, window, atom, 0, 1024, 0, 0, ctypes.byref(actual_type),
                                             ctypes.byref(actual_format), ctypes.byref(count),
                                             ctypes.byref(remaining), ctypes.byref(data))
            if status == 0 and data.value:
                text = ctypes.string_at(data.value, count.value).decode(errors="replace")
                xlib.XFree(data)
                if text:
                    return text
        return None

    def windows(self, window=None):
        """Every window below `window` (the root by default), depth first."""
        xlib = self.xlib
        if window is None:
            window = xlib.XDefaultRootWindow(self.dpy)
        root, parent = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not xlib.XQueryTree(self.dpy, window, ctypes.byref(root), ctypes.byref(parent),
                               ctypes.byref(children), ctypes.byref(count)):
            return []
        kids = [children[i] for i in range(count.value)]
        if children:
            xlib.XFree(children)
        found = []
        for kid in kids:
            found.append(kid)
            found.extend(self.windows(kid))
        return found

    def titles(self):
        return [title for title in (self.title_of(w) for w in self.windows()) if title]

    def find_viewable(self, title):
        for window in self.windows():
            if self.title_of(window) == title:
                attributes = XWindowAttributes()
                if self.xlib.XGetWindowAttributes(self.dpy, window, ctypes.byref(attributes)) and \
                        attributes.map_state == IS_VIEWABLE:
                    return window, attributes.width, attributes.height
        return None

    def geometry(self, window):
        """(x, y, width, height) of a window, its position relative to the root."""
        xlib = self.xlib
        attributes = XWindowAttributes()
        if not xlib.XGetWindowAttributes(self.dpy, window, ctypes.byref(attributes)):
            return None
        x, y, child = ctypes.c_int(), ctypes.c_int(), ctypes.c_ulong()
        xlib.XTranslateCoordinates.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int,
                                               ctypes.c_int, ctypes.POINTER(ctypes.c_int),
                                               ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong)]
        xlib.XTranslateCoordinates(self.dpy, window, xlib.XDefaultRootWindow(self.dpy), 0, 0,
                                   ctypes.byref(x), ctypes.byref(y), ctypes.byref(child))
        return x.value, y.value, attributes.width, attributes.height

    def cardinals(self, window, name):
        """The 32-bit values of a window property, or None when it is absent."""
        xlib = self.xlib
        atom = xlib.XInternAtom(self.dpy, name.encode(), 0)
        actual_type, actual_format = ctypes.c_ulong(), ctypes.c_int()
        count, remaining, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        status = xlib.XGetWindowProperty(self.dpy, window, atom, 0, 1 << 20, 0, 0, ctypes.byref(actual_type),
                                         ctypes.byref(actual_format), ctypes.byref(count), ctypes.byref(remaining),
                                         ctypes.byref(data))
        if status != 0 or not data.value:
            return None
        try:
            if actual_format.value != 32:
                return None
            # Xlib hands 32-bit items over as C longs.
            return list((ctypes.c_long * count.value).from_address(data.value))
        finally:
            xlib.XFree(data)

    def request_close(self, window):
        """Asks the window to close, as a window manager's close button does (WM_DELETE_WINDOW)."""
        xlib = self.xlib
        event = XClientMessageEvent(type=CLIENT_MESSAGE, window=window, format=32,
                                    message_type=xlib.XInternAtom(self.dpy, b"WM_PROTOCOLS", 0))
        event.data[0] = xlib.XInternAtom(self.dpy, b"WM_DELETE_WINDOW", 0)
        xlib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                    ctypes.POINTER(XClientMessageEvent)]
        xlib.XSendEvent(self.dpy, window, 0, 0, ctypes.byref(event))
        xlib.XFlush.argtypes = [ctypes.c_void_p]
        xlib.XFlush(self.dpy)

    def rgb(self, window, x, y, width, height):
        """(width, height, RGB bytes row after row) of a region of a viewable window, or None."""
        image = self.xlib.XGetImage(self.dpy, window, x, y, width, height, 0xFFFFFFFF, Z_PIXMAP)
        if not image:
            return None
        try:
            img = image.contents
            if img.bits_per_pixel != 32:
                raise RuntimeError("expected a 32-bit visual")
            width, height, stride = img.width, img.height, img.bytes_per_line
            raw = ctypes.string_at(img.data, stride * height)
        finally:
            self.xlib.XDestroyImage(image)
        # Each pixel is blue, green, red and a spare byte. Slices copy them at C speed: a loop over
        # the pixels in Python took seconds for each picture on a busy machine.
        bgrx = b"".join(raw[r:r + width * 4] for r in range(0, stride * height, stride))
        data = bytearray(width * height * 3)
        data[0::3], data[1::3], data[2::3] = bgrx[2::4], bgrx[1::4], bgrx[0::4]
        return width, height, bytes(data)

    def pixels(self, window, x, y, width, height):
        """Rows of (r, g, b) tuples of a region of a viewable window, or None."""
        found = self.rgb(window, x, y, width, height)
        if found is None:
            return None
        width, _, data = found
        stride = width * 3
        return [[tuple(data[r + i:r + i + 3]) for i in range(0, stride, 3)] for r in range(0, len(data), stride)]


def top_level_window_titles(display):
    """The _NET_WM_NAME (else WM_NAME) of every window on the display."""
    x11 = X11(display)
    try:
        return x11.titles()
    finally:
        x11.close()


def decode_png(data):
    """(width, height, rows of RGBA bytes) of an 8-bit RGB or RGBA PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("unsupported PNG layout")
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 0xFF
        elif kind == 2:
            line = bytearray((a + b) & 0xFF for a, b in zip(line, previous))
        elif kind == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = previous[i]
                c = previous[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                predictor = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + predictor) & 0xFF
        rows.append(bytes(line))
        previous = line
    if channels == 3:
        rows = [rgba_of(row) for row in rows]
    return width, height, rows


def rgba_of(rgb):
    """RGB bytes as opaque RGBA bytes."""
    rgba = bytearray(b"\xff" * (len(rgb) // 3 * 4))
    rgba[0::4], rgba[1::4], rgba[2::4] = rgb[0::3], rgb[1::3], rgb[2::3]
    return bytes(rgba)


def encode_png(width, height, data):
    """An 8-bit RGB PNG of RGB bytes, row after row."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    stride = width * 3
    raw = b"".join(b"\x00" + data[r:r + stride] for r in range(0, stride * height, stride))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b""))


def window_png(display, title):
    """A PNG of what the window titled `title` shows on the display, read from the X server.
    WebDriver's own screenshot stops answering once the view paints without GPU compositing."""
    x11 = X11(display)
    try:
        window, width, height = wait_until(lambda: x11.find_viewable(title), f"the window {title}")
        return encode_png(*x11.rgb(window, 0, 0, width, height))
    finally:
        x11.close()


def distinct_colours(rows):
    colours = set()
    for row in rows:
        for i in range(0, len(row), 4):
            colours.add(row[i:i + 4])
    return colours


def make_home():
    return tempfile.mkdtemp(prefix="fernlark-window-home-")


def remove_home(path):
    shutil.rmtree(path, ignore_errors=True)
