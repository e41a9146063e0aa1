#include "veltor_native/rpc/http_exchange.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace veltor_native::rpc {
namespace {

using std::chrono::milliseconds;
using testing::HasSubstr;

// A loopback server that accepts one connection, reads what comes, and never answers.
class SilentServer {
 public:
  SilentServer() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(listen(fd_, 4), 0);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      const int client = accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      char buffer[4096];
      while (!done_ && recv(client, buffer, sizeof buffer, MSG_DONTWAIT) != 0) {
        std::this_thread::sleep_for(milliseconds(5));
      }
      close(client);
    });
  }
  ~SilentServer() {
    done_ = true;
    shutdown(fd_, SHUT_RDWR);
    close(fd_);
    thread_.join();
  }
  [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> done_ = false;
  std::thread thread_;
};

TEST(HttpExchange, ANodeThatAcceptsAndNeverAnswersEndsInTheStallError) {
  const SilentServer server;
  const auto reply = post_json(server.url(), "{}", {milliseconds(5'000), milliseconds(300)});
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().stage, ExchangeError::Stage::kSend);
  EXPECT_THAT(reply.error().text, HasSubstr("timed out"));
}

TEST(HttpExchange, OnlyAbsoluteHttpAndHttpsUrlsAreUsed) {
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/", "relative", "",
                          "gopher://127.0.0.1:1/", "127.0.0.1:1"}) {
    SCOPED_TRACE(url);
    const auto reply = post_json(url, "{}");
    ASSERT_FALSE(reply.has_value());
    EXPECT_EQ(reply.error().stage, ExchangeError::Stage::kSend);
    EXPECT_FALSE(reply.error().text.empty());
  }
}

TEST(HttpExchange, AUrlWithAZeroByteIsRefusedUnsent) {
  // Read up to the zero byte, the URL would name the listening server.
  const SilentServer server;
  const std::string url = server.url() + std::string(1, '\0') + ".example/";
  const auto reply = post_json(url, "{}", {milliseconds(5'000), milliseconds(300)});
  ASSERT_FALSE(reply.has_value());
  EXPECT_EQ(reply.error().stage, ExchangeError::Stage::kSend);
  EXPECT_EQ(reply.error().text, "invalid URL: Malformed input to a URL function");
}

TEST(HttpExchange, ErrorTextsCarryNoCredentials) {
  // Nothing listens on port 1.
  for (const char* url : {"http://alice:hunter2@127.0.0.1:1/", "http://alice:hunter2@/",
                          "http://al%69ce:hun%74er2@no-such-host.invalid/"}) {
    SCOPED_TRACE(url);
    const auto reply = post_json(url, "{}", {milliseconds(5'000), milliseconds(5'000)});
    ASSERT_FALSE(reply.has_value());
    EXPECT_THAT(reply.error().text, testing::Not(HasSubstr("hunter2")));
    EXPECT_THAT(reply.error().text, testing::Not(HasSubstr("alice")));
  }
}

}  // namespace
}  // namespace veltor_native::rpc
