#!/usr/bin/env python3
"""The program as a user meets it: its real window driven through the page's own controls, a relay
on loopback, and a home folder seeded with real users' client files, checked byte for byte.

Usage: e2e_test.py PROGRAM ARTIFACT_DIR [unittest arguments]; a suite per edition (CodexTest and
the others below). The real client files come from the folder named by CONNECTOR_TESTDATA, else
../shared/testdata beside the project; without them the tests skip.
"""
import os
import signal
import sys
import unittest

import window_harness as harness
from loopback_relay import GOOD_KEY, MODELS, REAL_CONFIGS, Relay, seed_home

PRODUCT_NAME = "岚鸮 · 一键接入"
PROGRAM = ""
ARTIFACT_DIR = ""
REFUSED_KEY = "sk-e2e-refused-0001"

# Where each seed goes in the home folder (Claude Desktop's folders default to the XDG config folder).
SEEDS = {
    ".codex/config.toml": "codex-config/dotfiles-kossnocorp-config.toml",
    ".claude/settings.json": "claude-settings/anthropic-claude-code-docs-settings-example.json",
    ".config/Code/User/settings.json": "vscode-settings/dotfiles-L1ttleFlyyy-windows-crlf-settings.json",
    ".config/Claude/claude_desktop_config.json": "claude-desktop/dotfiles-malkoG-claude_desktop_config.json",
    ".config/Claude-3p/claude_desktop_config.json":
        "claude-desktop/dotfiles-phatblat-claude-3p-claude_desktop_config.json",
}
# The client folders an import may touch; the program's own data and cache folders are not among them.
CLIENT_FOLDERS = [".codex", ".claude", ".config/Code", ".config/Claude", ".config/Claude-3p"]

# Each edition: its product card, its edition row, the three models picked, the default, and one
# option changed (the label of a setting and the text of the choice picked).
EDITIONS = {
    "codex-desktop": ("Codex", "桌面版", ["gpt-5.1-codex", "gpt-5.1", "gpt-5-mini"], "gpt-5.1", ("联网搜索", "缓存搜索")),
    "codex": ("Codex", "终端版", ["gpt-5.1-codex", "gpt-5.1", "gpt-5-mini"], "gpt-5.1-codex", ("联网搜索", "实时搜索")),
    "claude-desktop": ("Claude", "桌面版",
                       ["claude-sonnet-4-5", "claude-opus-4-1", "claude-haiku-4-5"], "claude-opus-4-1", None),
    "claude": ("Claude", "终端版",
               ["claude-sonnet-4-5", "claude-opus-4-1", "claude-haiku-4-5"], "claude-sonnet-4-5", ("工具按需加载", "关闭")),
    "claude-vscode": ("Claude", "VS Code 扩展",
                      ["claude-sonnet-4-5", "claude-opus-4-1", "claude-haiku-4-5"], "claude-opus-4-1",
                      ("工具按需加载", "关闭")),
}
EDITION_NAMES = {"codex-desktop": "Codex 桌面版", "codex": "Codex 终端版", "claude-desktop": "Claude 桌面版",
                 "claude": "Claude Code 终端版", "claude-vscode": "Claude Code · VS Code"}


def client_files(home):
    """Every file under the client folders, by path relative to the home folder, with its bytes."""
    files = {}
    for folder in CLIENT_FOLDERS:
        for root, _, names in os.walk(os.path.join(home, folder)):
            for name in names:
                path = os.path.join(root, name)
                with open(path, "rb") as handle:
                    files[os.path.relpath(path, home)] = handle.read()
    return files


def xpath_literal(text):
    return "'" + text + "'" if "'" not in text else 'concat("' + text.replace('"', '", \'"\', "') + '")'


class Page:
    """The page in the program's window, driven through WebDriver's element commands."""

    def __init__(self, driver, display, shots, prefix):
        self.driver = driver
        self.display = display
        self.shots = shots
        self.prefix = prefix

    def find(self, xpath, timeout=harness.WAIT_SECONDS):
        def found():
            try:
                value = self.driver.s("POST", "/element", {"using": "xpath", "value": xpath})
            except harness.WebDriverError:
                return None
            return next(iter(value.values()))
        return harness.wait_until(found, f"the element {xpath}", timeout=timeout)

    def click(self, xpath):
        element = self.find(xpath)
        self.driver.s("POST", f"/element/{element}/click", {})

    def button(self, text):
        """A button whose text contains `text`."""
        return f"//button[contains(normalize-space(.), {xpath_literal(text)})]"

    def click_when_enabled(self, xpath):
        harness.wait_until(lambda: self.enabled(xpath), f"{xpath} to be enabled")
        self.click(xpath)

    def type_into(self, xpath, text):
        element = self.find(xpath)
        self.driver.s("POST", f"/element/{element}/clear", {})
        self.driver.s("POST", f"/element/{element}/value", {"text": text})

    def text(self, css):
        return self.driver.script(
            "const e = document.querySelector(arguments[0]); return e ? e.textContent : null;", css)

    def wait_text(self, css, expected, timeout=harness.WAIT_SECONDS):
        harness.wait_until(lambda: expected in (self.text(css) or ""), f"{expected!r} in {css}", timeout=timeout)

    def enabled(self, xpath):
        return self.driver.script(
            "const r = document.evaluate(arguments[0], document, null, 9, null).singleNodeValue;"
            " return r !== null && !r.disabled;", xpath)

    def shot(self, name):
        """Saves what the window shows, read from the X server: what the user sees."""
        self.shots.append(name)
        png = harness.window_png(self.display, PRODUCT_NAME)
        with open(os.path.join(ARTIFACT_DIR, f"{self.prefix}-{len(self.shots):02d}-{name}.png"), "wb") as out:
            out.write(png)


class Session:
    """One start of the program under a driver, on a display and a home folder shared by the test."""

    def __init__(self, display, home, shots, prefix):
        self.driver = harness.Driver(display, home, PROGRAM)
        self.driver.start_session()
        harness.wait_until(lambda: self.driver.script(
            "return document.readyState === 'complete' && document.querySelector('.wizard-card') !== null"),
            "the page to render")
        harness.wait_for_heading_focus(self.driver, "选择中转站")
        self.page = Page(self.driver, display, shots, prefix)

    def close(self):
        self.driver.close()


class EndToEnd:
    """The wizard through the program's window, against a relay on loopback: what every suite
    shares. Each suite runs on its own, so that each stays well inside its time limit on a busy
    machine."""

    @classmethod
    def setUpClass(cls):
        cls.display = harness.VirtualDisplay()
        cls.relay = Relay()

    @classmethod
    def tearDownClass(cls):
        cls.relay.close()
        cls.display.close()

    def setUp(self):
        self.home = harness.make_home()
        seed_home(self.home, SEEDS)
        self.seeds = client_files(self.home)
        self.shots = []
        self.sessions = []

    def tearDown(self):
        for session in self.sessions:
            session.close()
        harness.remove_home(self.home)

    def start(self):
        session = Session(self.display.name, self.home, self.shots, f"e2e-{type(self).__name__}")
        self.sessions.append(session)
        return session.page

    def add_station(self, page, relay=None):
        page.click(page.button("添加其他中转站"))
        page.type_into("(//dialog//input)[1]", "本机中转")
        page.type_into("(//dialog//input)[2]", (relay or self.relay).base)
        page.shot("station-dialog")
        page.click("//dialog" + page.button("保存"))
        page.find("//div[contains(@class,'station-row--chosen')][contains(., '本机中转')]")

    def walk_to_models(self, page, edition, product, row, key=GOOD_KEY):
        tag = edition
        page.shot(f"{tag}-station")
        page.click(page.button("下一步"))
        page.click(f"//label[contains(@class,'product-card')][.//span[normalize-space(.)={xpath_literal(product)}]]")
        page.click(f"//label[contains(@class,'edition-row')][.//strong[normalize-space(.)={xpath_literal(row)}]]")
        page.shot(f"{tag}-client")
        page.click(page.button("下一步"))
        page.type_into("//form[@id='key-form']//input", key)
        page.shot(f"{tag}-key")
        page.click(page.button("获取可用模型"))

    def pick_models(self, page, edition, models, default):
        page.wait_text(".model-toolbar__count", f"{len(MODELS)} 个模型")
        for model in models:
            page.click(f"//input[@aria-label={xpath_literal('导入 ' + model)}]")
        page.click(f"//button[@aria-label={xpath_literal('将 ' + default + ' 设为默认模型')}]")
        page.wait_text(".selection-summary__id", default)

    def choose(self, page, setting, choice):
        page.click(f"//div[label[normalize-space(.)={xpath_literal(setting)}]]//select/option"
                   f"[normalize-space(.)={xpath_literal(choice)}]")

    def wait_preview(self, page, edition):
        page.shot(f"{edition}-models")
        harness.wait_until(lambda: page.text(".review__summary"), "the preview")

    def import_and_read_result(self, page, edition, models, default):
        import_button = page.button("导入 " + EDITION_NAMES[edition])
        harness.wait_until(lambda: page.enabled(import_button), "the import to be allowed")
        page.shot(f"{edition}-preview")
        page.click(import_button)
        page.wait_text(".import-success__title", "配置已写入，等待客户端重启")
        self.assertEqual(page.text(".summary .mono"), default)
        chips = page.driver.script("return [...document.querySelectorAll('.chips .chip')].map(c => c.textContent)")
        self.assertEqual(chips, models)
        self.assertTrue(page.driver.script("return document.querySelectorAll('.guide__steps li').length > 0"))
        page.shot(f"{edition}-result")

    RESTORE_BUTTON = "//dialog//button[contains(@class,'primary-button')][normalize-space(.)='恢复']"

    def open_restore(self, page, edition, shot):
        page.click(page.button("恢复 " + EDITION_NAMES[edition] + " 配置"))
        # The picture is of the restore points, not of the dialog still checking for them, and of
        # the restore button once it has faded in.
        page.find("//dialog[@open]//div[contains(@class,'restore-form')]")
        harness.wait_until(lambda: page.enabled(self.RESTORE_BUTTON), "the restore to be allowed")
        harness.wait_until(lambda: page.driver.script(
            "return document.getAnimations().every(a => a.playState !== 'running')"), "the page to settle")
        page.shot(shot)

    def restore(self, page, edition):
        self.open_restore(page, edition, f"{edition}-restore-dialog")
        page.click_when_enabled(self.RESTORE_BUTTON)
        page.wait_text(".restore-outcome__title", "已恢复")
        page.shot(f"{edition}-restored")
        page.click(page.button("完成"))


class EditionWalk(EndToEnd):
    """The edition's import and restore, step by step."""

    EDITION = ""

    def test_the_edition_imports_and_restores_to_the_seeds(self):
        edition = self.EDITION
        product, row, models, default, option = EDITIONS[edition]
        page = self.start()
        self.add_station(page)
        self.walk_to_models(page, edition, product, row)
        self.pick_models(page, edition, models, default)
        if option:
            self.choose(page, *option)
        self.wait_preview(page, edition)
        self.import_and_read_result(page, edition, models, default)
        self.assertNotEqual(client_files(self.home), self.seeds)
        page.click(page.button("配置另一个客户端"))
        self.restore(page, edition)
        self.assertEqual(client_files(self.home), self.seeds)
        if product == "Codex":
            self.assertIn("/v1/models?client_version=0.162.0", self.relay.requests)


@unittest.skipUnless(os.path.isdir(REAL_CONFIGS), f"no real client files at {REAL_CONFIGS}")
class CodexDesktopTest(EditionWalk, unittest.TestCase):
    """Codex's desktop edition."""

    EDITION = "codex-desktop"


@unittest.skipUnless(os.path.isdir(REAL_CONFIGS), f"no real client files at {REAL_CONFIGS}")
class CodexTest(EditionWalk, unittest.TestCase):
    """Codex's terminal edition, and through it what holds for every edition: a second import and
    a kill during an import."""

    EDITION = "codex"

    def test_importing_twice_changes_nothing_the_second_time(self):
        page = self.start()
        self.add_station(page)
        after_first = None
        for attempt in range(2):
            self.walk_to_models(page, "codex", "Codex", "终端版")
            self.pick_models(page, "codex", ["gpt-5.1-codex", "gpt-5.1", "gpt-5-mini"], "gpt-5.1")
            self.wait_preview(page, "codex")
            self.import_and_read_result(page, "codex", ["gpt-5.1-codex", "gpt-5.1", "gpt-5-mini"], "gpt-5.1")
            files = client_files(self.home)
            if after_first is None:
                after_first = files
            page.click(page.button("配置另一个客户端"))
        self.assertEqual({path: data for path, data in files.items() if "backup" not in path},
                         {path: data for path, data in after_first.items() if "backup" not in path})

    def test_after_a_kill_during_an_import_the_next_start_offers_the_restore(self):
        page = self.start()
        self.add_station(page)
        self.walk_to_models(page, "codex", "Codex", "终端版")
        models = ["gpt-5.1-codex", "gpt-5.1", "gpt-5-mini"]
        self.pick_models(page, "codex", models, "gpt-5.1")
        self.wait_preview(page, "codex")
        import_button = page.button("导入 Codex 终端版")
        page.click_when_enabled(import_button)
        # Killed as soon as the import has left its first trace in the backup folder, which is
        # mid-way through it or just after it.
        backups = os.path.join(self.home, ".fernlark-connect")
        harness.wait_until(lambda: os.path.isdir(backups) and any(
            name.endswith((".pending.json", ".backup.json")) for name in os.listdir(backups)),
            "the import to begin", interval=0.001)
        session = self.sessions.pop()
        # The program runs under the driver's session bus: the whole group ends at once, as in a crash.
        os.killpg(session.driver.process.pid, signal.SIGKILL)
        session.driver.process.wait()
        session.driver.log.close()

        page = self.start()
        page.shot("after-kill")
        page.click(page.button("下一步"))
        page.click("//label[contains(@class,'product-card')][.//span[normalize-space(.)='Codex']]")
        page.click("//label[contains(@class,'edition-row')][.//strong[normalize-space(.)='终端版']]")
        self.open_restore(page, "codex", "restore-offered")
        page.click_when_enabled(self.RESTORE_BUTTON)
        harness.wait_until(lambda: page.text(".restore-outcome__title"), "the restore outcome")
        if page.text(".restore-outcome__title") == "已撤回未完成的导入":
            # The unfinished import is undone first; it was the only one, so the seeds are back.
            page.shot("pending-import-undone")
        else:
            self.assertEqual(page.text(".restore-outcome__title"), "已恢复")
        page.shot("restored-after-kill")
        self.assertEqual(client_files(self.home), self.seeds)


@unittest.skipUnless(os.path.isdir(REAL_CONFIGS), f"no real client files at {REAL_CONFIGS}")
class CodexViewTest(EndToEnd, unittest.TestCase):
    """Through Codex's terminal edition: what stays in view as the window or the page changes."""


    def test_a_window_made_smaller_brings_the_focused_import_button_back_into_view(self):
        page = self.start()
        page.driver.resize(740, 800)
        self.add_station(page)
        self.walk_to_models(page, "codex", "Codex", "终端版")
        self.pick_models(page, "codex", ["gpt-5.1-codex"], "gpt-5.1-codex")
        import_button = page.button("导入 Codex 终端版")
        harness.wait_until(lambda: page.enabled(import_button), "the import to be allowed")
        page.driver.script("document.querySelector('.card-actions .primary-button').focus()")
        self.assertEqual(page.driver.out_of_view(":focus"), [0])
        page.driver.resize(380, 620)
        self.assertEqual(page.driver.out_of_view(":focus"), [0])
        self.assertEqual(page.driver.script("return document.activeElement.textContent"), "导入 Codex 终端版")


    def test_the_imported_models_box_scrolls_from_the_keyboard(self):
        many = Relay([{"id": f"relay-model-{n:03d}", "display_name": f"Relay Model {n}", "context_window": 272000}
                      for n in range(1, 121)])
        try:
            page = self.start()
            self.add_station(page, many)
            self.walk_to_models(page, "codex", "Codex", "终端版")
            page.wait_text(".model-toolbar__count", "120 个模型")
            page.click(page.button("全选"))
            page.wait_text(".selection-summary__count", "120")
            self.wait_preview(page, "codex")
            import_button = page.button("导入 Codex 终端版")
            page.click_when_enabled(import_button)
            page.wait_text(".import-success__title", "配置已写入，等待客户端重启")
            page.driver.script("document.querySelector('.import-success__title').focus()")
            self.assertTrue(page.driver.script(
                "const box = document.querySelector('.chips'); return box.scrollHeight > box.clientHeight"))
            page.driver.press_keys("\ue004")
            focused = page.driver.script(
                "const a = document.activeElement; return [a.className, a.getAttribute('aria-label')]")
            self.assertEqual(focused, ["chips", "已导入的模型"])
            page.driver.press_keys("\ue015", "\ue015", "\ue015")
            harness.wait_until(lambda: page.driver.script("return document.querySelector('.chips').scrollTop") > 0,
                               "the box to scroll")
            page.shot("imported-models-scrolled")
        finally:
            many.close()


    def test_in_the_smallest_window_the_focus_and_the_restored_notice_stay_in_view(self):
        page = self.start()
        page.driver.resize(380, 620)
        # A station added from the keyboard: the new row pushes the button that opened the dialog down.
        page.driver.script("document.querySelector('.add-station').focus()")
        page.driver.press_keys("\ue007")
        page.type_into("(//dialog//input)[1]", "本机中转")
        page.type_into("(//dialog//input)[2]", self.relay.base)
        page.driver.press_keys("\ue007")
        page.find("//div[contains(@class,'station-row--chosen')][contains(., '本机中转')]")
        harness.wait_until(lambda: page.driver.script("return document.querySelector('dialog') === null"),
                           "the station dialog to close")
        self.assertTrue(page.driver.script("return document.activeElement.classList.contains('add-station')"))
        self.assertEqual(page.driver.out_of_view(":focus"), [0])
        models = ["gpt-5.1-codex"]
        self.walk_to_models(page, "codex", "Codex", "终端版")
        self.pick_models(page, "codex", models, "gpt-5.1-codex")
        self.wait_preview(page, "codex")
        self.import_and_read_result(page, "codex", models, "gpt-5.1-codex")
        page.click(page.button("配置另一个客户端"))
        harness.wait_for_heading_focus(page.driver, "选择中转站")
        # From the header's button and the keyboard: the button and the notice do not both fit, so
        # the notice takes the focus.
        page.driver.script("document.querySelector('.header-button').focus()")
        page.driver.press_keys("\ue007")
        page.find("//dialog[@open]//div[contains(@class,'restore-form')]")
        page.click_when_enabled(self.RESTORE_BUTTON)
        page.wait_text(".restore-outcome__title", "已恢复")
        page.driver.script("document.querySelector('dialog .dialog__actions .primary-button').focus()")
        page.driver.press_keys("\ue007")
        harness.wait_until(lambda: page.driver.script("return document.querySelector('dialog') === null"),
                           "the restore dialog to close")
        page.wait_text(".feedback", "已恢复 Codex · 桌面与终端 导入前的配置。")
        harness.wait_until(lambda: page.driver.script("return document.activeElement.classList.contains('feedback')"),
                           "the notice to take the focus")
        self.assertEqual(page.driver.out_of_view(":focus", ".feedback .notice"), [0, 0])
        page.shot("restored-notice-smallest-window")
        self.assertEqual(client_files(self.home), self.seeds)


@unittest.skipUnless(os.path.isdir(REAL_CONFIGS), f"no real client files at {REAL_CONFIGS}")
class ClaudeDesktopTest(EditionWalk, unittest.TestCase):
    """Claude Desktop."""

    EDITION = "claude-desktop"


@unittest.skipUnless(os.path.isdir(REAL_CONFIGS), f"no real client files at {REAL_CONFIGS}")
class ClaudeTest(EditionWalk, unittest.TestCase):
    """Claude Code's terminal edition, and through it the previews that refuse or block an import."""

    EDITION = "claude"

    # The alert that the review shows for a preview that refuses or blocks the import.
    REVIEW_ALERT = ".review [role='alert']"

    def review_alert(self, page):
        """The alert's text, whether it is in the error style, and the page's and window's widths."""
        return page.driver.script(
            "const a = document.querySelector(arguments[0]);"
            " return a && [a.textContent, a.classList.contains('notice--error'),"
            " document.documentElement.scrollWidth, innerWidth];", self.REVIEW_ALERT)

    def test_a_blocked_preview_is_an_alert_in_view_and_keeps_the_import_disabled(self):
        page = self.start()
        self.add_station(page)
        self.walk_to_models(page, "claude", "Claude", "终端版")
        # The relay reports no tool search for this model; switching it on by hand blocks the import.
        self.pick_models(page, "claude", ["claude-haiku-4-5"], "claude-haiku-4-5")
        harness.wait_until(lambda: page.text(".review__summary"), "the preview")
        tool_search = ("document.getElementById([...document.querySelectorAll('.setting__label')]"
                       ".find(l => l.textContent === '工具按需加载').htmlFor)")
        for width, height in ((740, 800), (380, 620)):
            with self.subTest(size=f"{width}x{height}"):
                page.driver.resize(width, height)
                page.driver.script(f"{tool_search}.focus()")
                page.driver.press_keys("\ue015", "\ue015")
                self.assertEqual(page.driver.script(f"return {tool_search}.value"), "enabled")
                alert = harness.wait_until(lambda: self.review_alert(page), "the blocked text")
                hidden = page.driver.out_of_view(self.REVIEW_ALERT)
                page.shot(f"blocked-preview-{width}x{height}")
                self.assertEqual(hidden, [0])
                self.assertEqual(alert[1:], [True, width, width])
                self.assertFalse(page.enabled(page.button("导入 Claude Code 终端版")))
                page.driver.press_keys("\ue013", "\ue013")
                harness.wait_until(lambda: self.review_alert(page) is None, "the blocked text to go")
        self.assertEqual(client_files(self.home), self.seeds)

    def test_a_refused_preview_in_the_smallest_window_is_an_alert_in_view_that_never_scrolls_sideways(self):
        settings = os.path.join(self.home, ".claude/settings.json")
        os.chmod(settings, 0o444)
        page = self.start()
        page.driver.resize(380, 620)
        self.add_station(page)
        self.walk_to_models(page, "claude", "Claude", "终端版")
        self.pick_models(page, "claude", ["claude-sonnet-4-5"], "claude-sonnet-4-5")
        alert = harness.wait_until(lambda: self.review_alert(page), "the refusal")
        hidden = page.driver.out_of_view(self.REVIEW_ALERT)
        page.shot("refused-preview-smallest-window")
        self.assertEqual(alert, [f"{settings} 是只读文件，未修改任何配置。如需写入，请先恢复它的写权限（chmod u+w）后重试。",
                                 True, 380, 380])
        self.assertEqual(hidden, [0])
        self.assertFalse(page.enabled(page.button("导入 Claude Code 终端版")))
        self.assertEqual(client_files(self.home), self.seeds)



@unittest.skipUnless(os.path.isdir(REAL_CONFIGS), f"no real client files at {REAL_CONFIGS}")
class ClaudeFetchTest(EndToEnd, unittest.TestCase):
    """Through Claude Code's terminal edition: the fetch of the models, refused or answered under
    About."""


    def test_a_refused_key_shows_the_message(self):
        page = self.start()
        self.add_station(page)
        self.walk_to_models(page, "claude", "Claude", "终端版", key=REFUSED_KEY)
        page.wait_text(".feedback", "密钥未通过验证，请检查是否复制完整。")
        page.shot("refused-key")
        self.assertEqual(client_files(self.home), self.seeds)


    def test_a_failed_fetch_in_the_smallest_window_shows_its_message_beside_the_key(self):
        page = self.start()
        page.driver.resize(380, 620)
        self.add_station(page)
        self.walk_to_models(page, "claude", "Claude", "终端版", key=REFUSED_KEY)
        page.wait_text(".feedback", "密钥未通过验证，请检查是否复制完整。")
        harness.wait_until(lambda: page.driver.script(
            "return document.activeElement.classList.contains('key-field__input')"), "the focus back on the key")
        hidden = page.driver.out_of_view('.feedback .notice', '.key-field__input')
        page.shot("refused-key-smallest-window")
        self.assertEqual(hidden, [0, 0])


    def test_about_closed_after_a_fetch_took_its_opener_away_hands_the_focus_to_the_heading(self):
        held = Relay(hold_models=True)
        try:
            page = self.start()
            self.add_station(page, held)
            self.walk_to_models(page, "claude", "Claude", "终端版")
            held.wait_until_held()
            # From the keyboard while the models are fetched; the model step has no footer.
            page.driver.script("document.querySelector('.app-footer__about').focus()")
            page.driver.press_keys("\ue007")
            page.find("//dialog[@open]")
            self.assertEqual(page.text(".card-heading__title"), "输入你的 API 密钥")
            # The models arrive only now, behind About.
            held.release()
            page.wait_text(".card-heading__title", "选择要导入的模型")
            page.driver.press_keys("\ue00c")
            harness.wait_until(lambda: page.driver.script("return document.querySelector('dialog') === null"),
                               "About to close")
            self.assertEqual(page.driver.script("return document.activeElement.textContent"), "选择要导入的模型")
        finally:
            held.close()


@unittest.skipUnless(os.path.isdir(REAL_CONFIGS), f"no real client files at {REAL_CONFIGS}")
class ClaudeVSCodeTest(EditionWalk, unittest.TestCase):
    """Claude Code's VS Code edition."""

    EDITION = "claude-vscode"


if __name__ == "__main__":
    PROGRAM, ARTIFACT_DIR = sys.argv[1], sys.argv[2]
    os.makedirs(ARTIFACT_DIR, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
