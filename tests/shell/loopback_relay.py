"""A relay on loopback for the tests that drive the program or the real clients, and the real users'
client files those tests seed a home folder with.

The real client files come from the folder named by CONNECTOR_TESTDATA, else ../shared/testdata
beside the project.
"""
import http.server
import json
import os
import shutil
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
TESTDATA = os.environ.get("CONNECTOR_TESTDATA") or os.path.join(HERE, "..", "..", "..", "shared", "testdata")
REAL_CONFIGS = os.path.join(TESTDATA, "real-configs")

GOOD_KEY = "sk-e2e-good-0001"

MODELS = [
    {"id": "claude-sonnet-4-5", "display_name": "Claude Sonnet 4.5"},
    {"id": "claude-opus-4-1", "display_name": "Claude Opus 4.1"},
    {"id": "claude-haiku-4-5", "display_name": "Claude Haiku 4.5"},
    {"id": "gpt-5.1-codex", "display_name": "GPT-5.1 Codex", "context_window": 272000},
    {"id": "gpt-5.1", "display_name": "GPT-5.1", "context_window": 272000},
    {"id": "gpt-5-mini", "display_name": "GPT-5 mini", "context_window": 272000},
]
SUPPORTED = {"status": "supported", "reason": ""}
CAPABILITIES = {
    "object": "tarnwick.connect_capabilities",
    "schema_version": 1,
    "models": {
        "claude-sonnet-4-5": {"messages": SUPPORTED, "claude_tool_search": SUPPORTED},
        "claude-opus-4-1": {"messages": SUPPORTED, "claude_tool_search": SUPPORTED},
        "claude-haiku-4-5": {"messages": SUPPORTED,
                             "claude_tool_search": {"status": "unsupported", "reason": "no tool search here"}},
    },
}

REPLY_TEXT = "relay-reply-ok"


def seed_home(home, seeds):
    """Copies each real client file (seeds: path in the home folder -> path under real-configs)."""
    for target, source in seeds.items():
        path = os.path.join(home, target)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copyfile(os.path.join(REAL_CONFIGS, source), path)


def sse(events):
    return "".join(f"event: {name}\ndata: {json.dumps(data)}\n\n" for name, data in events).encode()


def responses_stream(model):
    """One assistant message in the streamed form of the Responses API."""
    message = {"type": "message", "role": "assistant", "id": "msg_relay_1", "status": "completed",
               "content": [{"type": "output_text", "text": REPLY_TEXT, "annotations": []}]}
    usage = {"input_tokens": 1, "input_tokens_details": {"cached_tokens": 0}, "output_tokens": 1,
             "output_tokens_details": {"reasoning_tokens": 0}, "total_tokens": 2}
    return sse([
        ("response.created", {"type": "response.created",
                              "response": {"id": "resp_relay_1", "model": model, "status": "in_progress"}}),
        ("response.output_item.done", {"type": "response.output_item.done", "output_index": 0, "item": message}),
        ("response.completed", {"type": "response.completed",
                                "response": {"id": "resp_relay_1", "model": model, "status": "completed",
                                             "output": [message], "usage": usage}}),
    ])


def messages_reply(model):
    return {"id": "msg_relay_1", "type": "message", "role": "assistant", "model": model,
            "content": [{"type": "text", "text": REPLY_TEXT}], "stop_reason": "end_turn",
            "stop_sequence": None, "usage": {"input_tokens": 1, "output_tokens": 1}}


def messages_stream(model):
    """One text answer in the streamed form of the Messages API."""
    start = dict(messages_reply(model), content=[], stop_reason=None)
    return sse([
        ("message_start", {"type": "message_start", "message": start}),
        ("content_block_start", {"type": "content_block_start", "index": 0,
                                 "content_block": {"type": "text", "text": ""}}),
        ("content_block_delta", {"type": "content_block_delta", "index": 0,
                                 "delta": {"type": "text_delta", "text": REPLY_TEXT}}),
        ("content_block_stop", {"type": "content_block_stop", "index": 0}),
        ("message_delta", {"type": "message_delta", "delta": {"stop_reason": "end_turn", "stop_sequence": None},
                           "usage": {"output_tokens": 1}}),
        ("message_stop", {"type": "message_stop"}),
    ])


class Relay:
    """A relay on loopback: the model list under "data" (`models`, MODELS unless given; a Codex
    request with the client version is refused once with 404, so the program must retry without
    it), the capability report, 401 for any key but the good one, and a one-message answer to every
    chat request (Responses or Messages), which it keeps in `chats` as (path, headers with
    lower-case names, body).

    With `hold_models`, a request for the model list is held unanswered until the test calls
    `release`, so that a test can act while the program waits for it (`wait_until_held` first)."""

    def __init__(self, models=MODELS, hold_models=False):
        self.requests = []
        self.chats = []
        self.held = threading.Event()
        self.released = threading.Event()
        if not hold_models:
            self.released.set()
        relay = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                relay.requests.append(self.path)
                if self.path.split("?")[0] == "/v1/models":
                    relay.held.set()
                    relay.released.wait()
                if self.headers.get("Authorization") != "Bearer " + GOOD_KEY:
                    self._answer(401, {"error": "invalid key"})
                elif self.path == "/v1/models":
                    self._answer(200, {"object": "list", "data": models})
                elif self.path.startswith("/v1/models?"):
                    self._answer(404, {"error": "unknown parameter"})
                elif self.path == "/v1/brindlegate/connect":
                    self._answer(200, CAPABILITIES)
                else:
                    self._answer(404, {})

            def do_POST(self):
                relay.requests.append("POST " + self.path)
                length = int(self.headers.get("Content-Length") or 0)
                raw = self.rfile.read(length)
                try:
                    body = json.loads(raw or b"{}")
                except ValueError:
                    body = None
                relay.chats.append((self.path.split("?")[0], {k.lower(): v for k, v in self.headers.items()}, body))
                model = body.get("model", "") if isinstance(body, dict) else ""
                streamed = isinstance(body, dict) and body.get("stream") is True
                if self.path.startswith("/v1/responses"):
                    self._send(200, "text/event-stream", responses_stream(model))
                elif self.path.startswith("/v1/messages") and streamed:
                    self._send(200, "text/event-stream", messages_stream(model))
                elif self.path.startswith("/v1/messages"):
                    self._answer(200, messages_reply(model))
                else:
                    self._answer(404, {})

            def _answer(self, status, value):
                self._send(status, "application/json", json.dumps(value).encode())

            def _send(self, status, content_type, body):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}"

    def wait_until_held(self, timeout=30):
        """Waits until a request for the model list has arrived and is held."""
        if not self.held.wait(timeout):
            raise TimeoutError("timed out waiting for a request for the model list to arrive")

    def release(self):
        """Answers the held requests, and every later one at once."""
        self.released.set()

    def close(self):
        self.release()
        self.server.shutdown()
        self.server.server_close()
