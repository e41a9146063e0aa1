/*
 * Posts a JSON body to an http or https URL with libcurl and returns the response body, or an
 * error that tells a failure to send from one while reading. The URL is parsed and its scheme
 * checked first; the same parsed URL then drives the transfer. During the blocking transfer,
 * curl's callbacks fill one Transfer on the caller's stack: on_body collects the data, and
 * on_progress ends an exchange that stalls or whose runtime is shutting down. Afterwards post_json
 * reads that state to choose the error's stage and text.
 */
#include "veltor_native/rpc/http_exchange.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "lumera/panic.h"
#include "veltor_native/runtime/runtime.h"

namespace veltor_native::rpc {
namespace {

using Clock = std::chrono::steady_clock;

// Reached by both callbacks through curl's user pointer. They run on the thread inside
// curl_easy_perform, so no lock is needed.
struct Transfer {
  std::string body;
  bool response_started = false;
  std::chrono::milliseconds stall_timeout;
  // Starts when the Transfer is made, so time spent connecting or waiting for the first byte
  // counts towards the stall as well.
  Clock::time_point last_progress = Clock::now();
  curl_off_t last_bytes = 0;
  bool stalled = false;
};

// Curl takes a return value other than the number of bytes offered as a failed write and aborts
// the transfer.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->response_started = true;
  transfer->body.append(data, size * count);
  return size * count;
}

// Called about once a second, and whenever bytes move: ends a stalled or abandoned exchange.
int on_progress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
  auto* transfer = static_cast<Transfer*>(user);
  const Clock::time_point now = Clock::now();
  // Both directions are added up, so a long upload counts as progress although nothing has come
  // back yet.
  if (const curl_off_t bytes = dlnow + ulnow; bytes != transfer->last_bytes) {
    transfer->last_bytes = bytes;
    transfer->last_progress = now;
  } else if (now - transfer->last_progress >= transfer->stall_timeout) {
    // The non-zero return makes curl abort, as it also does for a shutdown; only this flag lets
    // post_json report a timeout.
    transfer->stalled = true;
    return 1;
  }
  // On a thread without a current runtime there is no shutdown to watch for, and only the stall
  // can end the exchange here.
  const runtime::Runtime* runtime = runtime::Runtime::current();
  return runtime != nullptr && runtime->shutting_down() ? 1 : 0;
}

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
  void operator()(curl_slist* h) const { curl_slist_free_all(h); }
  void operator()(char* s) const { curl_free(s); }
};
template <typename T>
using CurlPtr = std::unique_ptr<T, CurlDeleter>;

void global_init() {
  static std::once_flag once;
  std::call_once(once, [] {
    LUMERA_CHECK(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK,
                 "Failed to initialise the HTTP client");
  });
}

// Null if the URL lacks the part. Curl allocates the text, and the returned pointer frees it with
// curl_free.
CurlPtr<char> url_part(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK) return nullptr;
  return CurlPtr<char>(text);
}

// `text` without the URL's credentials, in raw and decoded form.
std::string scrubbed(std::string text, CURLU* url) {
  // The error text may quote a credential in either form: a password given as p%40ss is looked for
  // as p%40ss and as p@ss.
  for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD}) {
    for (const unsigned flags : {0u, unsigned{CURLU_URLDECODE}}) {
      char* secret = nullptr;
      if (curl_url_get(url, part, &secret, flags) != CURLUE_OK) continue;
      const CurlPtr<char> owned(secret);
      const std::string_view s(secret);
      // An empty text is found at every position, so the replacement below would never come to an
      // end.
      if (s.empty()) continue;
      for (size_t at = text.find(s); at != std::string::npos; at = text.find(s, at)) {
        text.replace(at, s.size(), "***");
      }
    }
  }
  return text;
}

tl::unexpected<ExchangeError> send_error(std::string text) {
  return tl::unexpected(ExchangeError{ExchangeError::Stage::kSend, std::move(text)});
}

}  // namespace

tl::expected<std::string, ExchangeError> post_json(const std::string& url, std::string_view body,
                                                   const ExchangeLimits& limits) {
  global_init();
  // The URL must be absolute http or https before anything is sent. A zero byte would end the
  // text that the client reads, which would then name another URL than the caller gave.
  const CurlPtr<CURLU> parsed(curl_url());
  LUMERA_CHECK(parsed != nullptr, "Failed to create the HTTP client");
  if (url.find('\0') != std::string::npos) {
    return send_error(fmt::format("invalid URL: {}", curl_url_strerror(CURLUE_MALFORMED_INPUT)));
  }
  if (const CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0);
      rc != CURLUE_OK) {
    return send_error(fmt::format("invalid URL: {}", curl_url_strerror(rc)));
  }
  const CurlPtr<char> scheme = url_part(parsed.get(), CURLUPART_SCHEME);
  const std::string_view scheme_text = scheme ? scheme.get() : "";
  if (scheme_text != "http" && scheme_text != "https") {
    return send_error(fmt::format("URL scheme `{}` is not http or https", scheme_text));
  }

  const CurlPtr<CURL> handle(curl_easy_init());
  LUMERA_CHECK(handle != nullptr, "Failed to create the HTTP client");
  CURL* h = handle.get();
  curl_slist* list = curl_slist_append(nullptr, "Content-Type: application/json");
  list = curl_slist_append(list, "Accept: */*");
  list = curl_slist_append(list, "Expect:");  // no 100-continue round trip for large bodies
  // Curl keeps a pointer to this list and does not copy it, so the owner must live until the
  // transfer is over.
  const CurlPtr<curl_slist> headers(list);
  LUMERA_CHECK(list != nullptr, "Failed to create the HTTP client");

  Transfer transfer;
  transfer.stall_timeout = limits.stall_timeout;
  char error_text[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_CURLU, parsed.get());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Curl repeats the POST after a 307 or 308 redirect, but turns it into a GET without the body
  // after a 301, 302 or 303.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_UNRESTRICTED_AUTH, 0L);
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // Curl reads the body in place, so it must stay valid during the transfer. A string_view need
  // not end in a zero byte, hence the explicit size.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
    curl_easy_setopt(h, CURLOPT_CAINFO, file);
  }
  if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0') {
    curl_easy_setopt(h, CURLOPT_CAPATH, dir);
  }
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Curl calls the progress function only when this is 0; without it neither stalls nor shutdown
  // would be noticed.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);

  const CURLcode rc = curl_easy_perform(h);
  // The HTTP status is not examined: the body of a 404 or 500 response is returned here like that
  // of a 200.
  if (rc == CURLE_OK) return std::move(transfer.body);
  std::string text;
  if (transfer.stalled) {
    text = fmt::format("operation timed out: no data for {} ms", limits.stall_timeout.count());
  } else {
    // Curl may leave the error buffer empty, and then the general text for the code is used.
    text = error_text[0] != '\0' ? error_text : curl_easy_strerror(rc);
  }
  // A body that began, or one shorter than announced, broke off while being read.
  const ExchangeError::Stage stage = transfer.response_started || rc == CURLE_PARTIAL_FILE
                                         ? ExchangeError::Stage::kReadBody
                                         : ExchangeError::Stage::kSend;
  return tl::unexpected(ExchangeError{stage, scrubbed(std::move(text), parsed.get())});
}

}  // namespace veltor_native::rpc
