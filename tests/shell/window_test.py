#!/usr/bin/env python3
"""Real-window tests of the desktop program: its window, the embedded page under its security
policy, and the bridge, driven through WebKitWebDriver under Xvfb.

Usage: window_test.py PROGRAM ARTIFACT_DIR [unittest arguments]
"""
import http.server
import json
import os
import subprocess
import sys
import threading
import unittest

import window_harness as harness
from loopback_relay import Relay

PRODUCT_NAME = "岚鸮 · 一键接入"
PAGE_URL = "fernlark://app/index.html"
PROGRAM = ""
ARTIFACT_DIR = ""


def start_on_the_page(driver):
    """Starts the program through the driver and waits until its page has loaded."""
    driver.start_session()
    harness.wait_until(lambda: driver.script(
        "return document.readyState === 'complete' && location.href") == PAGE_URL,
        "the page to load")


class WindowTest(unittest.TestCase):
    """One program run, shared by the checks that only look at it."""

    @classmethod
    def setUpClass(cls):
        cls.display = harness.VirtualDisplay()
        cls.home = harness.make_home()
        try:
            cls.driver = harness.Driver(cls.display.name, cls.home, PROGRAM)
            cls.driver.start_session()
            harness.wait_until(cls._page_rendered, "the page to render")
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "driver", None):
            cls.driver.close()
        cls.display.close()
        harness.remove_home(cls.home)

    @classmethod
    def _page_rendered(cls):
        return cls.driver.script(
            "return document.readyState === 'complete' && document.getElementById('root') !== null"
            " && document.getElementById('root').childElementCount > 0")

    def test_window_carries_the_product_title(self):
        titles = harness.wait_until(
            lambda: [t for t in harness.top_level_window_titles(self.display.name) if t == PRODUCT_NAME],
            "a window titled with the product name")
        self.assertEqual(titles[0], PRODUCT_NAME)

    def test_window_opens_centred_at_its_size_with_minimum_and_icon(self):
        x11 = harness.X11(self.display.name)
        try:
            window = harness.wait_until(lambda: x11.find_viewable(PRODUCT_NAME), "the window")[0]
            x, y, width, height = x11.geometry(window)
            self.assertEqual((width, height), (740, 800))
            # The virtual screen is 1280 x 1024 and there is no window manager to move the window.
            self.assertEqual((x, y), ((1280 - 740) // 2, (1024 - 800) // 2))
            # WM_NORMAL_HINTS: flags, 4 obsolete fields, then the minimum width and height.
            hints = x11.cardinals(window, "WM_NORMAL_HINTS")
            self.assertIsNotNone(hints)
            self.assertTrue(hints[0] & (1 << 4), "no minimum size hint")
            self.assertEqual((hints[5], hints[6]), (380, 620))
            self.assertFalse(hints[0] & (1 << 5), "the window has a maximum size")
            # Without a window manager GTK hands the logo over as the icon pixmap of WM_HINTS:
            # flags, input, initial state, then the pixmap.
            hints = x11.cardinals(window, "WM_HINTS")
            self.assertIsNotNone(hints)
            self.assertTrue(hints[0] & (1 << 2), "the window has no icon")
            self.assertNotEqual(hints[3], 0)
        finally:
            x11.close()

    def test_window_process_runs_without_gl_and_the_page_without_jit(self):
        program = self.driver.program_pid()
        web_processes = []
        for pid in harness.descendants(program):
            with open(f"/proc/{pid}/comm") as comm:
                if comm.read().strip() == "WebKitWebProces":
                    web_processes.append(pid)
        with open(f"/proc/{program}/maps") as maps:
            mapped = maps.read()
        # Software GL would cost the window process a tenth of a second and 25 MiB.
        self.assertNotIn("/dri/", mapped)
        self.assertNotIn("libLLVM", mapped)
        with open(f"/proc/{web_processes[0]}/environ", "rb") as environ:
            self.assertIn(b"JSC_useJIT=false", environ.read().split(b"\0"))

    def test_page_loads_from_the_embedded_assets(self):
        page = self.driver.script(
            "return {href: location.href, title: document.title, lang: document.documentElement.lang,"
            " desktop: window.isDesktopShell,"
            " styles: document.styleSheets.length,"
            " heading: (document.querySelector('h1') || {}).textContent}")
        self.assertEqual(page["href"], PAGE_URL)
        self.assertEqual(page["title"], PRODUCT_NAME)
        self.assertEqual(page["lang"], "zh-CN")
        self.assertIs(page["desktop"], True)
        self.assertGreaterEqual(page["styles"], 1)
        self.assertEqual(page["heading"], "连接你的 AI 工具")
        logo_width = harness.wait_until(
            lambda: self.driver.script(
                "const img = document.querySelector('img.brand-icon');"
                " return img && img.complete ? img.naturalWidth : 0;"),
            "the logo to load")
        self.assertEqual(logo_width, 512)

        # A blank or unpainted page shows one or two colours; the page has text, borders and the
        # logo, whose violet tile is painted once the image has been decoded. The picture is read
        # from the window itself: what the user sees.
        def painted_screenshot():
            png = harness.window_png(self.display.name, PRODUCT_NAME)
            width, height, rows = harness.decode_png(png)
            logo = [rows[y][x * 4:x * 4 + 4] for y in range(20, 60) for x in range(34, 74)]
            violet = sum(1 for p in logo if p[2] - p[1] > 60)
            colourful = len(harness.distinct_colours(rows[:120])) > 20
            return (png, width, height) if colourful and violet > 400 else None

        png, width, height = harness.wait_until(painted_screenshot, "a painted screenshot of the page")
        with open(os.path.join(ARTIFACT_DIR, "window-page.png"), "wb") as out:
            out.write(png)
        self.assertEqual((width, height), (740, 800))

    def test_station_addresses_give_the_answers_of_the_shared_table(self):
        # The program's own engine must agree with the page's tests in jsdom and Chromium.
        fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures")
        with open(os.path.join(fixtures, "station-addresses.json"), encoding="utf-8") as table:
            cases = json.load(table)["cases"]
        with open(os.path.join(fixtures, "station-dialog-table.js"), encoding="utf-8") as script:
            ask = script.read()
        harness.wait_until(lambda: self.driver.script(
            "return document.querySelector('.wizard-card') !== null"), "the wizard")
        self.driver.s("POST", "/timeouts", {"script": 120000})
        result = self.driver.async_script(
            "const done = arguments[arguments.length - 1];"
            f" ({ask})(arguments[0]).then(answers => done({{answers}}), e => done({{error: String(e)}}));", cases)
        self.maxDiff = None
        self.assertNotIn("error", result)
        self.assertEqual(result["answers"], cases)

    def test_twenty_stations_end_the_page_at_its_footer(self):
        # Hidden radios placed against the page once stretched it far below the footer.
        custom = [{"id": f"custom-{n}", "name": f"中转 {n}", "baseUrl": f"https://relay-{n}.example.com"}
                  for n in range(1, 21)]
        store = json.dumps({"version": 1, "selected": "fernlark", "custom": custom})
        below_footer = ("const footer = document.querySelector('.app-footer').getBoundingClientRect();"
                        " return Math.round(document.documentElement.scrollHeight - footer.bottom - window.scrollY);")
        chosen = "return (document.querySelector('.station-list input:checked') || {}).value"
        try:
            self.driver.script("localStorage.setItem('fernlark-connect.stations.v1', arguments[0])", store)
            self.driver.s("POST", "/refresh", {})
            harness.wait_until(lambda: self.driver.script(
                "return document.querySelectorAll('.station-row').length") == 22, "the twenty stations")
            self.assertEqual(self.driver.script(below_footer), 0)
            self.driver.script("document.querySelector('.station-list input:checked').focus()")
            self.driver.press_keys(*["\ue015"] * 21)
            harness.wait_until(lambda: self.driver.script(chosen) == "custom-20", "the last station chosen")
            self.assertEqual(self.driver.script(below_footer), 0)
        finally:
            self.driver.script("localStorage.removeItem('fernlark-connect.stations.v1')")
            self.driver.s("POST", "/refresh", {})
            harness.wait_until(lambda: self.driver.script(
                "return document.querySelectorAll('.station-row').length") == 2, "the built-in stations")

    def test_unknown_paths_are_answered_404_with_the_policy(self):
        answer = self.driver.async_script(
            "const done = arguments[arguments.length - 1];"
            " fetch('/assets/missing.js').then(r => r.text().then(t => done({status: r.status, text: t,"
            " csp: r.headers.get('Content-Security-Policy')})), e => done({error: String(e)}));")
        self.assertEqual(answer.get("status"), 404, answer)
        self.assertIn("/assets/missing.js", answer["text"])
        self.assertTrue(answer["csp"].startswith("default-src 'self'; script-src 'self'"), answer["csp"])

    def test_inline_script_without_the_hash_is_refused(self):
        result = self.driver.async_script(
            "const done = arguments[arguments.length - 1];"
            " document.addEventListener('securitypolicyviolation',"
            "   e => done({directive: e.effectiveDirective, ran: window.inlineRan === true}), {once: true});"
            " const s = document.createElement('script');"
            " s.textContent = 'window.inlineRan = true;';"
            " document.body.appendChild(s);")
        self.assertEqual(result["directive"], "script-src-elem")
        self.assertFalse(result["ran"])
        self.assertIsNone(self.driver.script("return window.inlineRan === undefined ? null : window.inlineRan"))

    # `text` is the value as the page holds it, members in the page's order.
    CALL = ("const done = arguments[arguments.length - 1];"
            " window.desktopBridge.invoke(arguments[0], arguments[1])"
            "   .then(value => done({value, text: JSON.stringify(value)}),"
            "         error => done({error, type: typeof error}));")

    @staticmethod
    def member_order(text):
        """The keys of the JSON object `text` and of the objects in it, in their written order."""
        def keys(value):
            if isinstance(value, list) and all(isinstance(p, tuple) for p in value):
                return [(k, keys(v)) for k, v in value]
            if isinstance(value, list):
                return [keys(v) for v in value]
            return None
        return keys(json.loads(text, object_pairs_hook=list))

    def test_bridge_answers_a_command_from_a_worker_thread(self):
        # app_status runs on a worker; its answer comes back through the main loop. A result is
        # the parsed JSON value, a failure the plain message text.
        status = self.driver.async_script(self.CALL, "app_status", {})
        if "value" in status:
            self.assertIs(status["value"]["sandbox"], False)
            self.assertIsInstance(status["value"]["clients"], list)
        else:
            self.assertEqual(status["type"], "string", status)
            self.assertNotIn("未知的命令", status["error"])

    def test_bridge_resolves_with_the_result_of_a_discovery(self):
        # A relay on loopback lists one model; the page receives the parsed DiscoveryResult.
        class Relay(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                if self.path.startswith("/v1/models") and \
                        self.headers.get("Authorization") == "Bearer sk-window-test":
                    body = json.dumps({"data": [{"id": "relay-model", "display_name": "Relay Model"}]})
                    status = 200
                else:
                    body, status = "{}", 404
                self.send_response(status)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body.encode())

            def log_message(self, *args):
                pass

        relay = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Relay)
        thread = threading.Thread(target=relay.serve_forever, daemon=True)
        thread.start()
        try:
            base = f"http://127.0.0.1:{relay.server_address[1]}"
            answer = self.driver.async_script(self.CALL, "discover_models", {
                "input": {"client": "codex", "apiKey": "sk-window-test", "baseUrl": base + "/v1/"}})
            self.assertIn("value", answer, answer)
            result = answer["value"]
            self.assertEqual(result["client"], "codex")
            self.assertEqual(result["baseUrl"], base)
            self.assertEqual(result["models"], [{"id": "relay-model", "name": "Relay Model"}])
            self.assertEqual(result["capabilities"], {"models": {}})
            self.assertIsInstance(result["discoveryId"], str)
            # Members reach the page in the order of the record.
            self.assertEqual(self.member_order(answer["text"]), [
                ("discoveryId", None), ("client", None), ("baseUrl", None),
                ("models", [[("id", None), ("name", None)]]), ("capabilities", [("models", [])])])
        finally:
            relay.shutdown()
            relay.server_close()

    def test_bridge_refusals_reach_the_page_as_plain_text(self):
        cases = [
            ("misspelled_name", "app_statuz", {}, "未知的命令：app_statuz"),
            ("name_in_capitals", "APP_STATUS", {}, "未知的命令：APP_STATUS"),
            ("name_with_a_nul", "app_status\u0000junk", {}, "未知的命令：app_status"),
            ("arguments_refused_by_the_handler", "restore_config", {"client": "nope"},
             "invalid args `client` for command `restore_config`"),
        ]
        for name, command, args, expected in cases:
            with self.subTest(name):
                refused = self.driver.async_script(self.CALL, command, args)
                self.assertEqual(refused.get("type"), "string", refused)
                self.assertTrue(refused["error"].startswith(expected), refused)

    def test_navigation_stays_on_the_asset_origin(self):
        self.driver.script("location.href = 'http://127.0.0.1:9/elsewhere';")
        still_here = harness.wait_until(
            lambda: self.driver.script("return document.readyState === 'complete' && location.href"),
            "the page to settle")
        self.assertEqual(still_here, PAGE_URL)


class FocusInViewTest(unittest.TestCase):
    """The focused control and a new message are in view, in the real engine: each test starts the
    program on its own, at the window size it names."""

    def setUp(self):
        self.display = harness.VirtualDisplay()
        self.home = harness.make_home()
        self.driver = harness.Driver(self.display.name, self.home, PROGRAM)
        start_on_the_page(self.driver)
        self.wait_script("return document.querySelector('.wizard-card') !== null", "the wizard")
        harness.wait_for_heading_focus(self.driver, "选择中转站")

    def tearDown(self):
        self.driver.close()
        self.display.close()
        harness.remove_home(self.home)

    def wait_script(self, source, what, *args):
        return harness.wait_until(lambda: self.driver.script(source, *args), what)

    def focus_and_press(self, css, *keys):
        self.driver.script("document.querySelector(arguments[0]).focus()", css)
        self.driver.press_keys(*keys)

    def use_stations(self, custom, selected):
        """Stores the station list and loads the page again, as a start with it would."""
        store = json.dumps({"version": 1, "selected": selected, "custom": custom})
        self.driver.script("localStorage.setItem('fernlark-connect.stations.v1', arguments[0])", store)
        self.driver.s("POST", "/refresh", {})
        self.wait_script("return document.querySelectorAll('.station-row').length === arguments[0]",
                         "the stored stations", len(custom) + 2)
        harness.wait_for_heading_focus(self.driver, "选择中转站")

    def test_a_stored_station_far_down_the_list_is_in_view_at_start_in_the_smallest_window(self):
        self.driver.resize(380, 620)
        self.use_stations([{"id": f"custom-{n}", "name": f"中转 {n}", "baseUrl": f"https://relay-{n}.example.com"}
                           for n in range(1, 21)], "custom-20")
        # The page scrolls the rest in a frame of its own, keeping the focused heading in view.
        harness.wait_until(lambda: self.driver.out_of_view(".station-row--chosen") == [0], "the chosen station in view")
        self.assertEqual(self.driver.script("return document.activeElement.textContent"), "选择中转站")
        self.assertEqual(self.driver.out_of_view(":focus"), [0])

    def test_about_closed_over_a_failed_fetch_hands_the_focus_to_the_key_beside_the_message(self):
        relay = Relay(hold_models=True)
        try:
            self.use_stations([{"id": "custom-1", "name": "本机中转", "baseUrl": relay.base}], "custom-1")
            self.driver.script("document.querySelector('.card-actions .primary-button').click()")
            harness.wait_for_heading_focus(self.driver, "选择要导入的客户端")
            self.driver.script("document.querySelector('.card-actions .primary-button').click()")
            harness.wait_for_heading_focus(self.driver, "输入你的 API 密钥")
            field = self.driver.script("return document.querySelector('.key-field__input')")
            self.driver.s("POST", f"/element/{next(iter(field.values()))}/value", {"text": "sk-window-refused"})
            self.focus_and_press(".key-field__input", "\ue007")
            relay.wait_until_held()
            self.wait_script("return document.querySelector('.key-field__input').disabled", "the fetch to start")
            self.focus_and_press(".app-footer__about", "\ue007")
            self.wait_script("return document.querySelector('dialog[open]') !== null", "About to open")
            self.assertTrue(self.driver.script("return document.querySelector('.key-field__input').disabled"))
            # The refusal arrives only now, behind About.
            relay.release()
            self.wait_script("return (document.querySelector('.feedback') || {}).textContent",
                             "the message behind About")
            self.driver.press_keys("\ue00c")
            self.wait_script("return document.querySelector('dialog') === null", "About to close")
            self.assertTrue(self.driver.script(
                "return document.activeElement.classList.contains('key-field__input')"))
            self.assertEqual(self.driver.out_of_view(":focus", ".feedback .notice"), [0, 0])
        finally:
            relay.close()

    def test_about_closed_after_the_window_shrank_gives_the_focus_back_in_view(self):
        self.focus_and_press(".app-footer__about", "\ue007")
        self.wait_script("return document.querySelector('dialog[open]') !== null", "About to open")
        self.driver.resize(380, 620)
        self.driver.press_keys("\ue00c")
        self.wait_script("return document.querySelector('dialog') === null", "About to close")
        self.assertTrue(self.driver.script(
            "return document.activeElement.classList.contains('app-footer__about')"))
        self.assertEqual(self.driver.out_of_view(":focus"), [0])


class CloseTest(unittest.TestCase):
    """Closing the window ends the process, even while a discovery waits on the relay."""

    def test_process_ends_when_the_window_closes_during_a_discovery(self):
        display = harness.VirtualDisplay()
        home = harness.make_home()
        relay = harness.SilentRelay()
        x11 = harness.X11(display.name)
        driver = harness.Driver(display.name, home, PROGRAM)
        try:
            start_on_the_page(driver)
            program = harness.wait_until(lambda: driver.program_pid(), "the program's process")
            driver.script(
                "window.desktopBridge.invoke('discover_models', {input: {client: 'codex',"
                " apiKey: 'sk-window-test', baseUrl: arguments[0]}}).catch(() => {}); return true;",
                relay.base_url + "/v1")
            harness.wait_until(lambda: relay.connections > 0, "the discovery to reach the relay")
            window = harness.wait_until(lambda: x11.find_viewable(PRODUCT_NAME), "the window")[0]
            x11.request_close(window)
            # The relay never answers and its time-out is 15 s; the process must not wait for it.
            harness.wait_until(lambda: not harness.is_running(program), "the program to end",
                               timeout=8)
        finally:
            driver.close()
            x11.close()
            relay.close()
            display.close()
            harness.remove_home(home)


class FatalDialogTest(unittest.TestCase):
    """Without a usable WebKitGTK the program shows its error dialog and ends once it is closed."""

    def test_missing_runtime_dialog_then_standard_error_and_exit_1(self):
        display = harness.VirtualDisplay()
        home = harness.make_home()
        x11 = harness.X11(display.name)
        env = {key: value for key, value in os.environ.items()
               if not key.startswith(("XDG_", "WAYLAND", "DBUS_", "WEBKIT_"))}
        env.update(DISPLAY=display.name, HOME=home, NO_AT_BRIDGE="1", GDK_BACKEND="x11",
                   CONNECTOR_TEST_WEBKIT_LIBRARY="libwebkit2gtk-missing-for-test.so.0")
        process = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        try:
            dialog = harness.wait_until(lambda: x11.find_viewable(PRODUCT_NAME), "the error dialog")[0]
            # Standard error is written only after the dialog is closed.
            self.assertIsNone(process.poll())
            x11.request_close(dialog)
            out, err = process.communicate(timeout=harness.WAIT_SECONDS)
            self.assertEqual(process.returncode, 1)
            self.assertEqual(out, b"")
            self.assertIn("此电脑缺少 WebKitGTK 运行库（libwebkit2gtk-4.1，2.40 或更新版本），暂时无法打开窗口。\n\n"
                          "请用系统的软件包管理器安装 libwebkit2gtk-4.1-0", err.decode())
            self.assertFalse(os.path.exists(os.path.join(home, ".local", "share", "com.fernlark.connect")))
        finally:
            if process.poll() is None:
                process.kill()
                process.communicate()
            x11.close()
            display.close()
            harness.remove_home(home)


class RestartTest(unittest.TestCase):
    """The page's local storage survives a restart of the program with the same home folder."""

    def test_local_storage_survives_a_restart(self):
        display = harness.VirtualDisplay()
        home = harness.make_home()
        try:
            for run, expected in ((1, None), (2, "dark")):
                with self.subTest(run=run):
                    driver = harness.Driver(display.name, home, PROGRAM)
                    try:
                        start_on_the_page(driver)
                        # A key of the test's own: the page writes its theme at start.
                        self.assertEqual(driver.script(
                            "return localStorage.getItem('restart-probe')"), expected)
                        driver.script("localStorage.setItem('restart-probe', 'dark')")
                    finally:
                        driver.close()
            self.assertTrue(os.path.isdir(os.path.join(home, ".local", "share", "com.fernlark.connect")))
        finally:
            display.close()
            harness.remove_home(home)


if __name__ == "__main__":
    if os.environ.get("CONNECTOR_PROGRAM_IS_TEST_BUILD", "1") == "0":
        print("skipped: the window tests need a test build of the program (configure with"
              " -DCONNECTOR_TEST_BUILD=ON, as the debug preset does): only it accepts WebDriver"
              " and a replaced WebKit library")
        sys.exit(77)
    PROGRAM, ARTIFACT_DIR = sys.argv[1], sys.argv[2]
    os.makedirs(ARTIFACT_DIR, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
