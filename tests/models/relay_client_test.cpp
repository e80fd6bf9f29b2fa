// The HTTP client itself against a relay on 127.0.0.1: when an answer is decided, and which roots
// it trusts.
#include "models/relay_client.h"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>

#include <chrono>
#include <cstdio>
#include <future>

#include "support/test_relay.h"
#include "support/test_support.h"

namespace connector::models {
namespace {

using namespace std::chrono_literals;
using connector::test::TestRelay;

class RelayClientTest : public ::testing::Test {
 protected:
  connector::test::WithoutProxies without_proxies_;
};

TEST_F(RelayClientTest, TheTimeOutIsFifteenSecondsAndTheBodyLimitTwoMebibytes) {
  EXPECT_EQ(RelaySettings{}.request_timeout, 15s);
  EXPECT_EQ(MAX_CATALOG_BODY_BYTES, 2u * 1024 * 1024);
}

// A refusal is known from the status line: the client does not wait for a body the relay is slow
// to send.
TEST_F(RelayClientTest, AnAnswerOutsideTwoHundredsIsDecidedWhenItsHeadArrives) {
  for (int status : {401, 404, 500}) {
    SCOPED_TRACE(status);
    TestRelay relay;
    relay.on("/v1/models", [&](const httplib::Request&, httplib::Response& response) {
      response.status = status;
      response.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink&) {
        relay.hold();
        return false;
      });
    });
    RelaySettings patient;
    patient.request_timeout = 60s;
    auto client = make_relay_client(patient);
    ASSERT_TRUE(client.has_value());
    auto sent = std::async(std::launch::async, [&] {
      return send_relay_request(*client, {relay.base_url() + "/v1/models", "sk-test"});
    });
    // The relay holds its body back for ten seconds; the answer must not wait for it.
    const bool decided = sent.wait_for(5s) == std::future_status::ready;
    relay.release();
    EXPECT_TRUE(decided) << "the client waited for the body of a refusal";
    auto answer = sent.get();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->status, status);
    EXPECT_EQ(answer->body_outcome, BodyOutcome::NOT_READ);
  }
}

// The subject-name hash OpenSSL looks a root up by in a certificate folder.
std::string subject_hash(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  if (certificate == nullptr) return {};
  char name[16];
  std::snprintf(name, sizeof name, "%08lx", X509_subject_name_hash(certificate));
  X509_free(certificate);
  return name;
}

TEST_F(RelayClientTest, OnlyTheCompiledInRootsAreTrusted) {
  const connector::test::ServerIdentity identity = connector::test::make_signed_identity();
  TestRelay https(identity);
  https.answer("/v1/models", 200, R"({"data":[]})");
  const RelayRequest request{https.base_url() + "/v1/models", "sk-test"};

  // The test root is good: a client given it reaches the relay.
  RelaySettings trusting;
  trusting.root_certificates_pem = identity.root_pem;
  auto trusting_client = make_relay_client(trusting);
  ASSERT_TRUE(trusting_client.has_value());
  auto reached = send_relay_request(*trusting_client, request);
  ASSERT_TRUE(reached.has_value());
  EXPECT_EQ(reached->status, 200);

  // Offered through every variable that points libcurl or OpenSSL at other roots, it is not taken.
  connector::test::TempDir dir;
  const auto file = dir.path() / "roots.pem";
  const auto folder = dir.path() / "certs";
  connector::test::write_file(file, identity.root_pem);
  connector::test::write_file(folder / (subject_hash(identity.root_pem) + ".0"), identity.root_pem);
  connector::test::ScopedEnv cert_file("SSL_CERT_FILE", file.string());
  connector::test::ScopedEnv cert_dir("SSL_CERT_DIR", folder.string());
  connector::test::ScopedEnv bundle("CURL_CA_BUNDLE", file.string());
  auto client = make_relay_client({});
  ASSERT_TRUE(client.has_value());
  auto refused = send_relay_request(*client, request);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), TransportFailure::UNREACHABLE);
}

}  // namespace
}  // namespace connector::models
