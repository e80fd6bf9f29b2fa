#!/usr/bin/env python3
"""The real terminal clients read what an import writes: each client's files are imported through
the operations probe into a temporary home seeded with real users' files, then the client itself
(installed by scripts/setup into node/) is run once and must send its first request to the relay
with the default model and the key, without naming a config error.

Usage: clients_test.py OPS_PROBE [unittest arguments]. Everything runs in a network namespace of the
test's own with only loopback up. Exit 77 (skipped) when the clients are not installed, the real
client files are missing, or namespaces are not allowed here.
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "shell"))
import loopback_relay as relay_fixture  # noqa: E402

OPS_PROBE = ""
SKIP = 77
NAMESPACE_MARK = "CONNECTOR_CLIENTS_IN_NAMESPACE"
NODE_BIN = os.path.join(HERE, "node", "node_modules", ".bin")
CLIENT_SECONDS = 60

CODEX_MODELS = ["gpt-5.1-codex", "gpt-5.1", "gpt-5-mini"]
CLAUDE_MODELS = ["claude-sonnet-4-5", "claude-opus-4-1", "claude-haiku-4-5"]

# Codex settings given on the command line, not in the file: they switch off what would phone home
# (analytics, plugin and app sync, the update check) and the login shell it would start to snapshot
# the environment, and leave the written file to --strict-config.
CODEX_OVERRIDES = ["analytics.enabled=false", "features.plugins=false", "features.remote_plugin=false",
                   "features.apps=false", "features.shell_snapshot=false", "check_for_update_on_startup=false"]

# Per client: the command, the chat path the relay must see, the models picked and the default
# (never the first, so a writer that falls back to the first pick is caught), the options, and the
# seeds: the file in the home folder and the real file copied there.
CLIENTS = {
    "codex": {
        "command": ["codex", "exec", "--strict-config", "--skip-git-repo-check",
                    *[arg for key in CODEX_OVERRIDES for arg in ("-c", key)], "Reply with one word."],
        "path": "/v1/responses",
        "models": CODEX_MODELS,
        "default": "gpt-5.1",
        "options": {"claudeModels": {}, "artifactMode": "preserve", "webSearch": "live"},
        "seeds": [
            ("plain", ".codex/config.toml", "codex-config/dotfiles-kossnocorp-config.toml"),
            # Own providers (one of them a reserved name the import drops) and profiles using them.
            ("own providers and profiles", ".codex/config.toml", "codex-config/dotfiles-canh25xp-config.toml"),
            # Its own provider active, hook trust entries, plugins, CRLF line endings.
            ("own active provider and hooks", ".codex/config.toml",
             "codex-config/dotfiles-Villoh-windows-crlf-config.toml"),
        ],
    },
    "claude": {
        "command": ["claude", "-p", "Reply with one word."],
        "path": "/v1/messages",
        "models": CLAUDE_MODELS,
        # Claude Code's own default is never its small model, so a lost "model" shows.
        "default": "claude-haiku-4-5",
        "options": {"claudeModels": {}, "artifactMode": "preserve", "webSearch": "preserve"},
        "seeds": [
            ("plain", ".claude/settings.json", "claude-settings/anthropic-claude-code-docs-settings-example.json"),
            # Its own endpoint and token, model variables, permissions, plugins.
            ("own provider and permissions", ".claude/settings.json",
             "claude-settings/dotfiles-Divkix-settings.json"),
            # Hooks, a long deny list, model variables and a forced login method.
            ("own hooks and permissions", ".claude/settings.json", "claude-settings/dotfiles-0xAndoroid-settings.json"),
        ],
    },
}

# What the clients print when they refuse or ignore a configuration.
CONFIG_ERRORS = re.compile(
    r"error loading config|unknown configuration field|invalid configuration|did not load"
    r"|invalid settings|not logged in|please run /login|invalid api key|missing field", re.IGNORECASE)

# The clients' own background traffic, switched off; the namespace stops whatever is left.
QUIET_ENV = {
    "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC": "1",
    "DISABLE_AUTOUPDATER": "1",
    "DISABLE_TELEMETRY": "1",
    "DISABLE_ERROR_REPORTING": "1",
}


def run(command, env, cwd=None, stdin=None, timeout=CLIENT_SECONDS):
    """Runs a command in a session of its own; on a time-out the whole session is killed."""
    process = subprocess.Popen(command, env=env, cwd=cwd, stdin=subprocess.PIPE if stdin else subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, start_new_session=True)
    try:
        out, err = process.communicate(stdin, timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        out, err = process.communicate()
        raise AssertionError(f"{command[0]} did not end within {timeout} s\n{out}\n{err}")
    return process.returncode, out, err


class Home:
    """A temporary root holding the home folder, a temporary folder apart from it (Codex refuses to
    keep its helpers in a home under the temporary folder), a working folder and a bin folder that
    offers node and the two clients only, so the clients start nothing else from PATH."""

    def __init__(self, seeds):
        self.root = tempfile.mkdtemp(prefix="fernlark-clients-")
        self.home = os.path.join(self.root, "home")
        self.tmp = os.path.join(self.root, "tmp")
        self.work = os.path.join(self.root, "work")
        self.bin = os.path.join(self.root, "bin")
        for folder in (self.home, self.tmp, self.work, self.bin):
            os.makedirs(folder)
        os.symlink(shutil.which("node"), os.path.join(self.bin, "node"))
        for name in ("codex", "claude"):
            os.symlink(os.path.join(NODE_BIN, name), os.path.join(self.bin, name))
        relay_fixture.seed_home(self.home, seeds)

    def env(self, extra=None):
        env = {"HOME": self.home, "TMPDIR": self.tmp, "PATH": self.bin, "LANG": "C.UTF-8", "TERM": "dumb",
               "NO_COLOR": "1"}
        env.update(extra or {})
        return env

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class RealClientsTest(unittest.TestCase):
    def import_into(self, home, relay, client, client_row):
        selection = {"input": {"discoveryId": "$discoveryId", "selectedModels": client_row["models"],
                               "defaultModel": client_row["default"], "toolSearch": "auto", "options": client_row["options"]}}
        script = [
            {"name": "discover_models",
             "args": {"input": {"client": client, "apiKey": relay_fixture.GOOD_KEY, "baseUrl": relay.base}}},
            {"name": "import_config", "args": selection},
        ]
        code, out, err = run([OPS_PROBE, "run"], home.env(), stdin=json.dumps(script))
        self.assertEqual(code, 0, out + err)
        result = json.loads(out.splitlines()[-1])["ok"]
        self.assertEqual((result["client"], result["model"], result["changed"]), (client, client_row["default"], True))

    def check_client(self, client):
        client_row = CLIENTS[client]
        for name, target, source in client_row["seeds"]:
            with self.subTest(seed=name):
                home = Home({target: source})
                relay = relay_fixture.Relay()
                try:
                    self.import_into(home, relay, client, client_row)
                    code, out, err = run(client_row["command"], home.env(QUIET_ENV), cwd=home.work)
                    output = out + err
                    self.assertIsNone(CONFIG_ERRORS.search(output), output)
                    self.assertEqual(code, 0, output)
                    self.assertIn(relay_fixture.REPLY_TEXT, out, output)
                    self.assertTrue(relay.chats, f"no chat request reached the relay\n{output}")
                    for path, headers, body in relay.chats:
                        self.assertEqual((path, (body or {}).get("model"), headers.get("authorization")),
                                         (client_row["path"], client_row["default"], "Bearer " + relay_fixture.GOOD_KEY), output)
                finally:
                    relay.close()
                    home.remove()

    def test_codex_sends_its_first_request_to_the_relay(self):
        self.check_client("codex")

    def test_claude_code_sends_its_first_request_to_the_relay(self):
        self.check_client("claude")


def skip(why):
    print(f"SKIPPED: {why}", flush=True)
    sys.exit(SKIP)


def enter_namespace():
    """Runs this script again in a network namespace of its own; returns only inside it."""
    if os.environ.get(NAMESPACE_MARK) == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        links = subprocess.run(["ip", "-o", "link", "show"], check=True, capture_output=True, text=True).stdout
        if [line.split(":")[1].strip() for line in links.splitlines()] != ["lo"]:
            raise SystemExit(f"the namespace has more than loopback:\n{links}")
        return
    missing = [name for name in ("codex", "claude") if not os.access(os.path.join(NODE_BIN, name), os.X_OK)]
    if missing:
        skip(f"{' and '.join(missing)} not installed in {NODE_BIN}; run scripts/setup")
    if not os.path.isdir(relay_fixture.REAL_CONFIGS):
        skip(f"no real client files at {relay_fixture.REAL_CONFIGS}")
    if not shutil.which("node"):
        skip("node is not on PATH")
    for tool in ("unshare", "ip"):
        if not shutil.which(tool):
            skip(f"{tool} is not installed (packages util-linux and iproute2)")
    probe = subprocess.run(["unshare", "--net", "--", "ip", "link", "set", "lo", "up"], capture_output=True, text=True)
    if probe.returncode != 0:
        skip(f"network namespaces are not allowed here: {probe.stderr.strip()}")
    env = dict(os.environ, **{NAMESPACE_MARK: "1"})
    os.execvpe("unshare", ["unshare", "--net", "--", sys.executable, os.path.abspath(__file__)] + sys.argv[1:], env)


if __name__ == "__main__":
    enter_namespace()
    OPS_PROBE = sys.argv[1]
    started = time.monotonic()
    program = unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2, exit=False)
    print(f"clients test took {time.monotonic() - started:.1f} s")
    sys.exit(0 if program.result.wasSuccessful() else 1)
