#include "download/fetch.h"

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "download/announced_length.h"
#include "download/trace.h"
#include "platform/clock.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "platform/path.h"
#include "screen/number_text.h"
#include "screen/screen.h"

namespace updater::download {

namespace {

constexpr const char* kNoHandleMessage =
    "HTTPS Abfrage konnte nicht erzeugt werden.";
constexpr const char* kOptionsMessage =
    "HTTPS Einstellungen konnten nicht gesetzt werden.";
constexpr const char* kUpdatePath = "/Update/Valdorinex/";
constexpr const char* kTrustStoreName = "cacert.pem";
// The run log, relative: it lies in the current directory.
constexpr const char* kRunLogName = "Updater.log";

// Everything that libcurl's callbacks reach during the transfer.
struct Transfer {
  std::string run_log_text;
  ArchiveBuffer buffer;
};

// The write callback: every chunk goes whole into the archive buffer. Only
// when memory runs out does it stop the transfer, which then fails with
// CURLE_WRITE_ERROR.
std::size_t CollectBody(char* data,
                        std::size_t size,
                        std::size_t count,
                        void* user) noexcept {
  const std::size_t bytes = size * count;
  auto* buffer = static_cast<ArchiveBuffer*>(user);
  if (!buffer->Append(data, bytes)) {
#ifdef CURL_WRITEFUNC_ERROR
    return CURL_WRITEFUNC_ERROR;
#else
    return 0;
#endif
  }
  return bytes;
}

// The debug callback: hands each trace record to CURLDEBUG. It returns 0 in
// every case, so the trace never stops a transfer; an exception must not
// reach libcurl, and a record lost to a full memory is only a shorter trace.
int CollectTrace(CURL* /*handle*/,
                 curl_infotype type,
                 char* data,
                 std::size_t size,
                 void* user) noexcept {
  try {
    (void)CURLDEBUG(*static_cast<std::string*>(user), static_cast<int>(type),
                    std::string_view(data, size));
  } catch (...) {
  }
  return 0;
}

// The archive file name: name and extension of the archive path, after its
// last "\", "/" or ":".
[[nodiscard]] std::string ArchiveFileName(const std::string& archive_path) {
  const platform::FileNameParts parts = platform::SplitPath(archive_path);
  return parts.name + parts.extension;
}

// "libcurl/<version>": curl_version up to its first blank.
[[nodiscard]] std::string UserAgent() {
  const std::string_view version = curl_version();
  return std::string(version.substr(0, version.find(' ')));
}

// The only trust store is "cacert.pem" in the program directory. libcurl's
// built-in CA file and CA directory are switched off first, so that without
// that file no certificate verifies, even one the system would trust.
// Results are ignored: a failure shows in the transfer that follows.
void SetTrustStore(CURL* curl, const std::string& program_directory) {
  (void)curl_easy_setopt(curl, CURLOPT_CAINFO, static_cast<char*>(nullptr));
  (void)curl_easy_setopt(curl, CURLOPT_CAPATH, static_cast<char*>(nullptr));
  const std::string bundle =
      platform::PathJoin(program_directory, kTrustStoreName);
  if (platform::FileExists(bundle)) {
    const std::string file_system_path = platform::Cp437ToUtf8(bundle);
    (void)curl_easy_setopt(curl, CURLOPT_CAINFO, file_system_path.c_str());
  }
}

// The transfer options in their fixed order. The chain ends at the first
// option that libcurl rejects; its code is the result.
[[nodiscard]] CURLcode SetTransferOptions(CURL* curl,
                                          const std::string& url,
                                          ArchiveBuffer& buffer) {
  const std::string user_agent = UserAgent();
  CURLcode rc = CURLE_OK;
  const auto set = [&](CURLoption option, auto value) {
    if (rc == CURLE_OK) {
      rc = curl_easy_setopt(curl, option, value);
    }
  };
  set(CURLOPT_USERAGENT, user_agent.c_str());
  // Redirects are not followed: a redirect response reaches the status check.
  set(CURLOPT_MAXREDIRS, 50L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  set(CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_TRY));
  // The trace records carry the response headers that the length check
  // reads.
  set(CURLOPT_VERBOSE, 1L);
  set(CURLOPT_UPLOAD, 0L);
  set(CURLOPT_URL, url.c_str());
  set(CURLOPT_WRITEFUNCTION, &CollectBody);
  set(CURLOPT_WRITEDATA, static_cast<void*>(&buffer));
  set(CURLOPT_FAILONERROR, 1L);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  set(CURLOPT_NOPROGRESS, 1L);
  return rc;
}

// Shown before the transfer; the screen stays as it is until it ends. The
// first text covers "Bitte etwas Geduld !" that the run wrote on row 2.
void ShowStatusRows(screen::Screen& screen) {
  screen.Write(2, 1, "Update wird geladen ...       ", "+W/N");
  screen.Write(3, 1, "Bitte etwas Geduld !", "W/N");
}

// Call this after a successful transfer: the announced length is the last
// content-length of the trace, or the byte count when that gives no positive
// number. Appends the length line and returns the announced length.
double AppendLengthLine(std::string& run_log_text, std::size_t received) {
  const double header_length = HeaderLength(run_log_text);
  double announced = static_cast<double>(received);
  if (header_length > 0) {
    announced = header_length;
    run_log_text += "Laengeninfo aus Header";
  } else {
    run_log_text += "Laengeninfo aus Download";
  }
  run_log_text +=
      " - es wurden " + screen::LSTR(announced, 9, 0) + " Zeichen geladen.\r\n";
  return announced;
}

[[nodiscard]] std::string FailedTransferMessage(CURLcode rc) {
  return "Unerwartete Antwort (" + screen::LSTR(rc, 6, 0) + ")\r" +
         curl_easy_strerror(rc) + "\rbeim Download.";
}

[[nodiscard]] std::string PartialMessage(std::size_t received,
                                         double announced) {
  return "Datei wurde nur teilweise geladen (" +
         screen::LSTR(static_cast<double>(received), 10, 0) + " von " +
         screen::LSTR(announced, 10, 0) + " Bytes).";
}

// Everything between creating the easy handle and cleaning it up. The
// transfer's data must outlive the handle: libcurl still traces while
// curl_easy_cleanup closes the connection.
void RunTransfer(CURL* curl,
                 const std::string& url,
                 const std::string& program_directory,
                 screen::Screen& screen,
                 Transfer& transfer,
                 DownloadResult& result) {
  transfer.run_log_text = platform::LogTimestamp() + " Updater start:\r\n";

  (void)curl_easy_setopt(curl, CURLOPT_DEBUGFUNCTION, &CollectTrace);
  (void)curl_easy_setopt(curl, CURLOPT_DEBUGDATA,
                         static_cast<void*>(&transfer.run_log_text));
  SetTrustStore(curl, program_directory);
  if (SetTransferOptions(curl, url, transfer.buffer) != CURLE_OK) {
    result.message = kOptionsMessage;
    return;
  }

  ShowStatusRows(screen);
  const CURLcode rc = curl_easy_perform(curl);
  result.success = rc == CURLE_OK;

  double announced = 0;
  if (result.success) {
    result.archive = std::move(transfer.buffer);
    announced = AppendLengthLine(transfer.run_log_text, result.archive.size());
  }

  if (!result.success) {
    result.message = FailedTransferMessage(rc);
  } else if (static_cast<double>(result.archive.size()) < announced) {
    result.message = PartialMessage(result.archive.size(), announced);
    result.success = false;
  } else {
    long code = 0;
    (void)curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
    // A status other than 200 (a redirect, 204, 206) sets no message; the
    // run log alone tells why.
    result.success = code == 200;
    transfer.run_log_text +=
        "Responsecode: " + screen::FormatNumberField(code, 3, 0) + "\r\n";
  }

  if (!result.success) {
    // A failed write of the run log is ignored, as everywhere.
    (void)platform::WriteWholeFile(kRunLogName, transfer.run_log_text);
  }
}

}  // namespace

DownloadResult Download(const std::string& archive_path,
                        const std::string& program_directory,
                        const std::string& update_host,
                        screen::Screen& screen) {
  DownloadResult result;
  Transfer transfer;
  const std::string url = "https://" + update_host + kUpdatePath +
                          platform::Cp437ToUtf8(ArchiveFileName(archive_path));

  (void)curl_global_init(CURL_GLOBAL_ALL);
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    result.message = kNoHandleMessage;
  } else {
    RunTransfer(curl, url, program_directory, screen, transfer, result);
    curl_easy_cleanup(curl);
  }
  curl_global_cleanup();
  return result;
}

}  // namespace updater::download
