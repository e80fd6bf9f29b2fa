// The loopback relay of the discovery tests.
#include "support/test_relay.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace connector::test {

// Each constructor gives start() a server that either has its TLS identity or has none; start()
// binds it and runs it before the constructor returns.
TestRelay::TestRelay() : server_(std::make_unique<httplib::Server>()) { start(); }

TestRelay::TestRelay(const ServerIdentity& identity)
    : server_(
          std::make_unique<httplib::SSLServer>(identity.certificate.get(), identity.key.get())) {
  start();
}

void TestRelay::start() {
  // Each connection serves at most one request and then closes.
  server_->set_keep_alive_max_count(1);
  // Every request is recorded, 404s included, and waiters are woken. The handler is copied out
  // under the lock and run after it is released, so a handler blocked in hold() does not stop
  // other requests being recorded, on() being called, or release() waking it.
  auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
    Handler handler;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back({request.path, request.target, request.get_header_value("Authorization"),
                           request.get_header_value("Accept")});
      auto found = handlers_.find(request.path);
      if (found != handlers_.end()) handler = found->second;
    }
    changed_.notify_all();
    if (handler) {
      handler(request, response);
    } else {
      response.status = 404;
    }
  };
  // Every GET path reaches dispatch; an exact match on the path in handlers_ decides the answer.
  server_->Get(".*", dispatch);
  // The system picks the port, and only the loopback address is bound.
  const int port = server_->bind_to_any_port("127.0.0.1");
  if (port <= 0) throw std::runtime_error("cannot bind the test relay to 127.0.0.1");
  // The scheme follows the server's dynamic type, so it always matches how the server was built.
  const bool is_tls = dynamic_cast<httplib::SSLServer*>(server_.get()) != nullptr;
  base_url_ = std::string(is_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port);
  // The listen loop runs on its own thread; the wait after it makes the constructor return only
  // once the server reports that it is running.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// release() comes first so a handler waiting in hold() returns at once; otherwise stop() and
// join() could wait up to ten seconds for it.
TestRelay::~TestRelay() {
  release();
  server_->stop();
  thread_.join();
}

void TestRelay::on(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[path] = std::move(handler);
}

void TestRelay::answer(const std::string& path, int status, std::string body,
                       std::string content_type) {
  on(path, [status, body = std::move(body), content_type = std::move(content_type)](
               const httplib::Request&, httplib::Response& response) {
    response.status = status;
    response.set_content(body, content_type.c_str());
  });
}

std::vector<RecordedRequest> TestRelay::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// After two seconds it returns even if fewer requests arrived; the caller must check requests()
// itself.
void TestRelay::wait_for_requests(size_t count) const {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(2), [&] { return requests_.size() >= count; });
}

// released_ is never reset, so once release() has been called every later hold() returns at once.
void TestRelay::hold() const {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
}

void TestRelay::release() {
  {
    std::lock_guard lock(mutex_);
    released_ = true;
  }
  changed_.notify_all();
}

// Binding to port 0 lets the system pick a free loopback port, which is read back before the
// socket closes without ever listening; the port stays free only until something else takes it.
int closed_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot find a free loopback port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

}  // namespace connector::test
