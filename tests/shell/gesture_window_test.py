#!/usr/bin/env python3
"""Real-window tests of one gesture acting once: the rest of a double click on a button that
closes a dialog or moves the wizard on, and the repeats of a key held on it, do nothing on what
takes its place; and a refusal that comes back while the user changes a select keeps that select
in view. Driven through WebKitWebDriver under Xvfb; a held key is sent through the X server's test
extension, since the driver sends a key that is already down only once.

Usage: gesture_window_test.py PROGRAM ARTIFACT_DIR [unittest arguments]
"""
import ctypes
import json
import os
import sys
import unittest

import window_harness as harness
from loopback_relay import GOOD_KEY, Relay

PRODUCT_NAME = "岚鸮 · 一键接入"
PAGE_URL = "fernlark://app/index.html"
PROGRAM = ""
SIZES = [(380, 620), (740, 800)]
MINE = {"id": "custom-1", "name": "我的中转站", "baseUrl": "https://relay.example.net/v1"}
STATION_STEP = {"station": MINE["name"], "heading": "选择中转站", "dialog": None}
# The whole snapshot on the station step as it opens.
NO_CHANGE = {**STATION_STEP, "dialogAlert": None, "notice": None}
RETURN_KEYSYM = 0xFF0D
XKB_USE_CORE_KEYBOARD = 0x100
REPEAT_DELAY_MS = 250
REPEAT_INTERVAL_MS = 30

# What a stray press or key would change: the chosen station as stored, the step's heading, the
# open dialog and its alert, and the card's messages.
def in_dialog(name):
    """The open dialog's button whose text is `name`, as a script expression."""
    return ("[...document.querySelectorAll('dialog[open] button')]"
            f".find((button) => button.textContent.trim() === {json.dumps(name)})")


ADD_STATION = "document.querySelector('.add-station')"
NEXT = "document.querySelector('.card-actions .primary-button')"

SNAPSHOT = """
const store = JSON.parse(localStorage.getItem('fernlark-connect.stations.v1') || '{}');
const chosen = store.selected || 'fernlark';
const own = (store.custom || []).find((station) => station.id === chosen);
const dialog = document.querySelector('dialog[open]');
const text = (element) => (element ? element.textContent : null);
return {
  station: own ? own.name : chosen,
  heading: text(document.querySelector('.wizard-card__body h2')),
  dialog: dialog ? text(dialog.querySelector('h2')) : null,
  dialogAlert: dialog ? text(dialog.querySelector('[role="alert"]')) : null,
  notice: text(document.querySelector('.feedback')),
};
"""

# Counts what the page hears of the pointer and the keys, before any listener of its own.
LISTEN = """
window.__heard = { moves: [], presses: [], repeats: 0, keyups: 0 };
window.addEventListener('mousedown', (event) => window.__heard.presses.push(event.detail), true);
window.addEventListener('mousemove', (event) => window.__heard.moves.push([event.clientX, event.clientY]), true);
window.addEventListener('keydown', (event) => { if (event.repeat) window.__heard.repeats += 1; }, true);
window.addEventListener('keyup', () => { window.__heard.keyups += 1; }, true);
"""

FRAMES = ("const done = arguments[arguments.length - 1];"
          " requestAnimationFrame(() => requestAnimationFrame(() => done(true)));")


class XKeyboard:
    """Presses and releases keys through the X test extension; the server repeats a key held down,
    soon and often, as a keyboard does."""

    def __init__(self, display):
        self.x11 = harness.X11(display)
        xlib = self.x11.xlib
        xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
        xlib.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        xlib.XkbSetAutoRepeatRate.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint]
        xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtest = ctypes.CDLL("libXtst.so.6")
        self.xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        xlib.XkbSetAutoRepeatRate(self.x11.dpy, XKB_USE_CORE_KEYBOARD, REPEAT_DELAY_MS, REPEAT_INTERVAL_MS)
        xlib.XSync(self.x11.dpy, 0)

    def focus(self, title):
        """Gives the keyboard to the viewable window named `title`."""
        window = harness.wait_until(lambda: self.x11.find_viewable(title), f"the window {title}")[0]
        self.x11.xlib.XSetInputFocus(self.x11.dpy, window, 1, 0)  # RevertToPointerRoot, now
        self.x11.xlib.XSync(self.x11.dpy, 0)

    def key(self, keysym, down):
        code = self.x11.xlib.XKeysymToKeycode(self.x11.dpy, keysym)
        self.xtest.XTestFakeKeyEvent(self.x11.dpy, code, 1 if down else 0, 0)
        self.x11.xlib.XSync(self.x11.dpy, 0)

    def close(self):
        self.x11.close()


class GestureTest(unittest.TestCase):
    """One program run; each case loads the page afresh with the user's own station chosen, so that
    a click on any other row shows."""

    @classmethod
    def setUpClass(cls):
        cls.display = harness.VirtualDisplay()
        cls.home = harness.make_home()
        # Two presses count as one double click only within the double-click time; on a busy
        # machine the second can come later than GTK's default 400 ms and be a click of its own.
        settings = os.path.join(cls.home, ".config", "gtk-3.0")
        os.makedirs(settings)
        with open(os.path.join(settings, "settings.ini"), "w", encoding="utf-8") as ini:
            ini.write("[Settings]\ngtk-double-click-time=60000\n")
        cls.keyboard = None
        try:
            cls.driver = harness.Driver(cls.display.name, cls.home, PROGRAM)
            cls.driver.start_session()
            harness.wait_until(lambda: cls.driver.script(
                "return document.readyState === 'complete' && location.href") == PAGE_URL, "the page to load")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "driver", None):
            cls.driver.close()
        if cls.keyboard:
            cls.keyboard.close()
        cls.display.close()
        harness.remove_home(cls.home)

    def wait_script(self, source, what, *args):
        return harness.wait_until(lambda: self.driver.script(source, *args), what)

    def snapshot(self):
        return self.driver.script(SNAPSHOT)

    def fresh_page(self, width, height):
        self.driver.resize(width, height)
        store = json.dumps({"version": 1, "selected": MINE["id"], "custom": [MINE]})
        self.driver.script("localStorage.setItem('fernlark-connect.stations.v1', arguments[0])", store)
        self.driver.s("POST", "/refresh", {})
        self.wait_script("return document.querySelectorAll('.station-row').length === 3", "the stations")
        self.driver.script(LISTEN)
        self.press_away_from_the_controls()

    def press_away_from_the_controls(self):
        """A press far from every control, so that the engine counts the next press as a first one
        however soon it comes after the last case's (the double-click time is long here)."""
        self.assertFalse(self.driver.script(
            "return document.elementFromPoint(2, 2).closest('button, a, input, select, label, dialog') !== null"),
            "the corner of the page holds no control")
        self.driver.s("POST", "/actions", {"actions": [{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"},
            "actions": [{"type": "pointerMove", "x": 2, "y": 2, "origin": "viewport"},
                        {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0}]}]})
        self.driver.s("DELETE", "/actions")

    def each_case(self, cases, check):
        """Runs `check(control, outcome)` for each case at each window size, on a fresh page brought
        to the state its control is pressed in."""
        for width, height in SIZES:
            for name, reach, control, outcome in cases:
                with self.subTest(size=f"{width}x{height}", control=name):
                    self.fresh_page(width, height)
                    getattr(self, reach)()
                    check(control, outcome)

    def click(self, css):
        """Clicks the control from the keyboard's side: it holds the focus, as after a press."""
        self.driver.script("const control = document.querySelector(arguments[0]); control.focus(); control.click()", css)

    def fill(self, css, text):
        field = self.wait_script(f"return document.querySelector({json.dumps(css)})", css)
        self.driver.s("POST", f"/element/{next(iter(field.values()))}/value", {"text": text})

    # The ways to the state a button is pressed in.
    def adding_station(self):
        self.click(".add-station")
        self.fill("dialog[open] input:not([type=url])", "新的中转站")
        self.fill("dialog[open] input[type=url]", "https://new.example.net/v1")

    def nothing_to_restore(self):
        self.click(".header-button")
        self.wait_script("return document.querySelector('dialog[open] .dialog__intro') &&"
                         " document.querySelector('dialog[open] .dialog__intro').textContent === '暂无可恢复的配置。'",
                         "the restore dialog with nothing to restore")

    def about(self):
        self.click(".app-footer__about")
        self.wait_script("return document.querySelector('dialog[open]') !== null", "About")

    def station_step(self):
        pass


class DoubleClickTest(GestureTest):
    """A real double click (two presses at one spot, counted by the engine as one double click)
    on each button acts as one click of it."""

    CASES = [
        ("添加其他中转站", "station_step", ADD_STATION, {**STATION_STEP, "dialog": "添加中转站"}),
        ("取消 in 添加中转站", "adding_station", in_dialog("取消"), STATION_STEP),
        ("保存并选择", "adding_station", in_dialog("保存并选择"), {**STATION_STEP, "station": "新的中转站"}),
        ("知道了 in 恢复原配置", "nothing_to_restore", in_dialog("知道了"), STATION_STEP),
        ("知道了 in About", "about", in_dialog("知道了"), STATION_STEP),
        ("下一步", "station_step", NEXT, {"heading": "选择要导入的客户端", "dialog": None}),
    ]

    def test_a_double_click_acts_as_one_click(self):
        self.each_case(self.CASES, self.double_click)

    def double_click(self, control, one_click):
        x, y = self.driver.script(
            f"const control = {control}; control.scrollIntoView({{block: 'nearest'}});"
            " const box = control.getBoundingClientRect(); window.__heard.moves = [];"
            " window.__heard.presses = [];"
            " return [Math.round(box.x + box.width / 2), Math.round(box.y + box.height / 2)]")
        presses = [{"type": "pointerMove", "x": x, "y": y, "origin": "viewport"},
                   {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0},
                   {"type": "pointerDown", "button": 0}, {"type": "pointerUp", "button": 0},
                   {"type": "pointerMove", "x": x + 1, "y": y, "origin": "viewport"}]
        self.driver.s("POST", "/actions", {"actions": [
            {"type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": presses}]})
        self.driver.s("DELETE", "/actions")
        # The page has heard both presses once it hears the move that follows them.
        self.wait_script("return window.__heard.moves.some(([mx, my]) => mx === arguments[0] && my === arguments[1])",
                         "the move after the double click", x + 1, y)
        self.assertEqual(self.driver.script("return window.__heard.presses"), [1, 2],
                         "the engine counted the presses as one double click")
        self.driver.async_script(FRAMES)
        shown = self.snapshot()
        self.assertEqual({key: shown[key] for key in one_click}, one_click)


class HeldKeyTest(GestureTest):
    """Enter held on a control acts once: its repeats do nothing on the control that took the focus
    after the first press."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        try:
            cls.keyboard = XKeyboard(cls.display.name)
        except BaseException:
            cls.tearDownClass()
            raise

    CASES = [
        ("保存并选择", "adding_station", in_dialog("保存并选择"),
         {**STATION_STEP, "station": "新的中转站", "dialogAlert": None}),
        ("添加其他中转站", "station_step", ADD_STATION, {**STATION_STEP, "dialog": "添加中转站", "dialogAlert": None}),
        ("知道了 in 恢复原配置", "nothing_to_restore", in_dialog("知道了"), STATION_STEP),
    ]

    def test_enter_held_acts_once(self):
        self.each_case(self.CASES, self.hold_enter)

    def hold_enter(self, control, one_press):
        self.keyboard.focus(PRODUCT_NAME)
        self.driver.script(f"{control}.focus(); window.__heard.repeats = 0; window.__heard.keyups = 0;")
        self.keyboard.key(RETURN_KEYSYM, True)
        try:
            self.wait_script("return window.__heard.repeats >= 3", "three repeats of Enter")
        finally:
            self.keyboard.key(RETURN_KEYSYM, False)
        self.wait_script("return window.__heard.keyups === 1", "the release of Enter")
        self.driver.async_script(FRAMES)
        self.assertEqual(self.snapshot(), {**NO_CHANGE, **one_press})


class RefusalBesideFocusTest(unittest.TestCase):
    """Claude Code in VS Code whose settings file is read-only, under a long home path, in the
    smallest window: each arrow key on a select of the model step brings a new preview and its
    refusal, and the select stays whole in view with what fits of the alert below it."""

    SELECT = ("document.getElementById([...document.querySelectorAll('.setting__label')]"
              ".find((label) => label.textContent === arguments[0]).htmlFor)")
    # Counts each refusal shown, the first and every one after a preview that was still pending.
    COUNT_REFUSALS = """
    window.__refusals = document.querySelectorAll('.review__failure').length;
    new MutationObserver((changes) => changes.forEach((change) => change.addedNodes.forEach((node) => {
      if (node.nodeType === 1 && node.matches('.review__failure')) window.__refusals += 1;
    }))).observe(document.body, { childList: true, subtree: true });
    """

    def setUp(self):
        self.display = harness.VirtualDisplay()
        self.top = harness.make_home()
        self.home = os.path.join(self.top, *["a-home-folder-with-a-long-name-for-the-refusal"] * 3)
        self.settings = os.path.join(self.home, ".config/Code/User/settings.json")
        os.makedirs(os.path.dirname(self.settings))
        with open(self.settings, "w", encoding="utf-8") as file:
            file.write("{}\n")
        os.chmod(self.settings, 0o444)
        self.relay = Relay()
        self.driver = harness.Driver(self.display.name, self.home, PROGRAM)
        self.driver.start_session()
        self.wait_script("return document.querySelector('.wizard-card') !== null", "the wizard")

    def tearDown(self):
        self.driver.close()
        self.relay.close()
        self.display.close()
        os.chmod(self.settings, 0o644)
        harness.remove_home(self.top)

    def wait_script(self, source, what, *args):
        return harness.wait_until(lambda: self.driver.script(source, *args), what)

    def click(self, script, what):
        self.wait_script(f"const control = {script}; if (!control || control.disabled) return false;"
                         " control.click(); return true;", what)

    def type_into(self, css, text):
        field = self.wait_script(f"return document.querySelector({json.dumps(css)})", css)
        self.driver.s("POST", f"/element/{next(iter(field.values()))}/value", {"text": text})

    def test_the_focused_select_stays_in_view_beside_what_fits_of_the_refusal(self):
        self.driver.resize(380, 620)
        store = json.dumps({"version": 1, "selected": "custom-1",
                            "custom": [{"id": "custom-1", "name": "本机中转", "baseUrl": self.relay.base}]})
        self.driver.script("localStorage.setItem('fernlark-connect.stations.v1', arguments[0])", store)
        self.driver.s("POST", "/refresh", {})
        self.click(NEXT, "the client step")
        self.click("[...document.querySelectorAll('.product-card')].find((card) => card.textContent.includes('Claude'))",
                   "Claude")
        self.click("[...document.querySelectorAll('.edition-row')].find((row) => row.textContent.includes('VS Code 扩展'))",
                   "the VS Code edition")
        self.click(NEXT, "the key step")
        self.type_into(".key-field__input", GOOD_KEY)
        self.click(NEXT, "the fetch")
        self.click("document.querySelector('input[aria-label=\"导入 claude-sonnet-4-5\"]')", "the model list")
        refusal = f"{self.settings} 是只读文件，未修改任何配置。如需写入，请先恢复它的写权限（chmod u+w）后重试。"
        self.wait_script("const alert = document.querySelector('.review__failure [role=alert]');"
                         " return alert !== null && alert.textContent === arguments[0]", "the refusal", refusal)
        self.click("document.querySelector('.advanced summary')", "the advanced settings")
        self.driver.script(self.COUNT_REFUSALS)
        for label in ("工具按需加载", "轻量后台任务 / Haiku"):
            self.driver.script(f"{self.SELECT}.focus()", label)
            for key in ("\ue015", "\ue013"):  # down, then up
                with self.subTest(select=label, key=key):
                    shown = self.driver.script("return window.__refusals")
                    self.driver.press_keys(key)
                    self.wait_script("return window.__refusals > arguments[0]", "the next refusal", shown)
                    # The refusal is brought into view in a frame after it comes; the page then stays so.
                    harness.wait_until(lambda: self.beside(label) == (True, 0, True),
                                       "the select whole in view beside part of the refusal")
                    self.assertEqual(self.beside(label), (True, 0, True))

    def beside(self, label):
        """Whether the select has the focus, how far it lies outside the window (two frames on), and
        whether what fits of the refusal below it is shown: some of it, or none where it begins a
        window's height or more below the select."""
        focused, alert = self.driver.out_of_view(":focus", ".review__failure [role=alert]")
        fits = self.driver.script(
            f"const select = {self.SELECT}.getBoundingClientRect();"
            " const alert = document.querySelector('.review__failure [role=alert]').getBoundingClientRect();"
            " return alert.top < innerHeight && alert.bottom > 0 || alert.top - select.top >= innerHeight", label)
        return self.driver.script(f"return document.activeElement === {self.SELECT}", label), focused, fits


if __name__ == "__main__":
    if os.environ.get("CONNECTOR_PROGRAM_IS_TEST_BUILD", "1") == "0":
        print("skipped: the window tests need a test build of the program (configure with"
              " -DCONNECTOR_TEST_BUILD=ON, as the debug preset does): only it accepts WebDriver")
        sys.exit(77)
    PROGRAM = sys.argv[1]
    os.makedirs(sys.argv[2], exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
