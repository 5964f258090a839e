/*
 * Each ConsoleTextStream call opens an anonymous pipe, hands its write end to the program as an
 * unbuffered C stream, and starts a thread that reads the other end, decodes the UTF-8 and writes
 * it to the console with WriteConsoleW. The relays list, guarded by a mutex, pairs each stream
 * with its thread. FinishConsoleText takes the whole list, closes each stream so its reader sees
 * the pipe end, and joins the thread, so all output is on the console before the process exits.
 */
#include "console_text.h"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
// Given its value here only when the included headers leave it undefined, so the mode set below
// can ask for escape sequences.
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace tvx::cli {
namespace {

struct Relay {
  std::FILE* stream;
  std::thread worker;
};

std::mutex g_mutex;
// Each stream handed out, with the thread that drains its pipe; read and changed only under
// g_mutex.
std::vector<Relay> g_relays;

// The length of the end of `bytes` that starts a UTF-8 sequence it does not complete.
std::size_t IncompleteTail(const std::string& bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // E.g. text ending E4 B8 keeps 2 bytes back, a three-byte lead seen 2 from the end; text
    // ending E4 B8 AD keeps 0.
    return length > back ? back : 0;
  }
  return 0;
}

void Show(HANDLE console, const std::string& utf8) {
  if (utf8.empty()) return;
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  for (std::size_t done = 0; done < wide.size();) {
    DWORD written = 0;
    const DWORD size = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 16 * 1024));
    // A failed write, or one that takes nothing, ends the output, so a broken console cannot hold
    // this loop.
    if (!WriteConsoleW(console, wide.data() + done, size, &written, nullptr) || written == 0) return;
    done += written;
  }
}

// Reads the pipe until its writer closes it; shows whole characters only.
void Pump(HANDLE pipe, HANDLE console) {
  std::string pending;
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) || got == 0) break;
    pending.append(buffer, got);
    // A character cut by the 4096-byte read keeps its start in pending until the next read
    // completes it.
    const std::size_t keep = IncompleteTail(pending);
    Show(console, pending.substr(0, pending.size() - keep));
    pending.erase(0, pending.size() - keep);
  }
  // What is left at the pipe's end, even an incomplete tail, is still shown.
  Show(console, pending);
  CloseHandle(pipe);
}

}  // namespace

std::FILE* ConsoleTextStream(HANDLE console) {
  DWORD mode = 0;
  if (console == nullptr || console == INVALID_HANDLE_VALUE || !GetConsoleMode(console, &mode)) return nullptr;
  // The progress bar's escapes are understood where the console can.
  SetConsoleMode(console, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, nullptr, 0)) return nullptr;
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_WRONLY | _O_BINARY);
  std::FILE* stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (!stream) {
    // Once _open_osfhandle succeeds the descriptor owns writeEnd, so closing it closes the handle;
    // before that the handle is closed directly.
    if (fd >= 0) _close(fd); else CloseHandle(writeEnd);
    CloseHandle(readEnd);
    return nullptr;
  }
  // Unbuffered: a message or a progress bar shows when it is printed.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  std::lock_guard<std::mutex> hold(g_mutex);
  g_relays.push_back({stream, std::thread(Pump, readEnd, console)});
  return stream;
}

void FinishConsoleText() {
  std::vector<Relay> relays;
  {
    std::lock_guard<std::mutex> hold(g_mutex);
    relays.swap(g_relays);
  }
  for (Relay& relay : relays) {
    // Closing the write end is what ends the reader's loop; joining first would wait forever.
    std::fclose(relay.stream);
    relay.worker.join();
  }
}

std::string Utf16ToUtf8(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace tvx::cli
