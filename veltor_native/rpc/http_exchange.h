// One HTTP(S) POST of a JSON body to a node, with a fresh client per call (libcurl, OpenSSL).
// Only http and https URLs, for the request and every redirect; TLS peer and host-name
// verification on; proxies from the environment; trusted certificates from SSL_CERT_FILE and
// SSL_CERT_DIR when set. Blocking: run it on the runtime's blocking pool. Thread-safe.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

namespace veltor_native::rpc {

struct ExchangeLimits {
  // Connecting (name resolution and TLS handshake included).
  std::chrono::milliseconds connect_timeout{30'000};
  // No byte moving in either direction for this long ends the exchange.
  std::chrono::milliseconds stall_timeout{300'000};
};

struct ExchangeError {
  enum class Stage {
    kSend,      // no response: bad URL, connection, TLS, time-out, broken off before a reply
    kReadBody,  // a response began, its body broke off
  };
  Stage stage;
  // The client's text; never holds the URL's user name or password.
  std::string text;
};

// POSTs `body` to `url` with the headers content-type "application/json" and accept "*/*"
// (and only what HTTP needs besides: Host, Content-Length, Authorization from credentials in
// the URL). Any HTTP status is accepted: returns the whole response body. No retry. Ends early
// when the calling thread's runtime is shutting down.
[[nodiscard]] tl::expected<std::string, ExchangeError> post_json(const std::string& url,
                                                                 std::string_view body,
                                                                 const ExchangeLimits& limits = {});

}  // namespace veltor_native::rpc
