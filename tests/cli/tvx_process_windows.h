// Runs tvx.exe as a child process on Windows, the way a script would: arguments, working folder,
// environment and standard input chosen by the test, standard output and error captured. The
// child has no console, so it has no terminal to ask a password on.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace tvx::testing {

struct TvxRun {
  int status = -1;  // exit status, or -1 when the child did not end by itself
  std::string out;
  std::string err;
};

struct TvxOptions {
  std::string folder;                      // working folder; empty: the test's own
  std::map<std::string, std::string> env;  // added to the environment (TVX_PASSWORD is removed first)
  // When set, standard input is a pipe that carries these bytes (not a file: it cannot seek).
  std::optional<std::string> input;
  // A child still running after this many seconds is ended: a hang fails the test.
  unsigned timeoutSeconds = 120;
};

inline std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  std::wstring out(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0)), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), static_cast<int>(out.size()));
  return out;
}

// One argument as the C run time's parser reads it back: quotes around it, backslashes doubled
// before a quote.
inline std::wstring QuotedArgument(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

inline HANDLE InheritableFile(const std::wstring& path, DWORD access, DWORD disposition) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                     FILE_ATTRIBUTE_NORMAL, nullptr);
}

inline TvxRun RunTvx(const std::vector<std::string>& args, const TvxOptions& options = {}) {
  TempDir capture;
  TvxRun run;
  wchar_t program[MAX_PATH * 4];
  if (GetFullPathNameW(Wide(TVX_BINARY).c_str(), MAX_PATH * 4, program, nullptr) == 0) return run;
  std::wstring commandLine = QuotedArgument(program);
  for (const std::string& arg : args) commandLine += L" " + QuotedArgument(Wide(arg));

  std::wstring environment;
  wchar_t* own = GetEnvironmentStringsW();
  for (const wchar_t* e = own; *e; e += wcslen(e) + 1) {
    if (wcsncmp(e, L"TVX_PASSWORD=", 13) != 0) environment.append(e).push_back(L'\0');
  }
  FreeEnvironmentStringsW(own);
  for (const auto& [name, value] : options.env) environment.append(Wide(name + "=" + value)).push_back(L'\0');
  environment.push_back(L'\0');

  HANDLE out = InheritableFile(Wide(capture.File("stdout")), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE err = InheritableFile(Wide(capture.File("stderr")), GENERIC_WRITE, CREATE_ALWAYS);
  HANDLE in = INVALID_HANDLE_VALUE, feed = INVALID_HANDLE_VALUE;
  if (options.input) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    CreatePipe(&in, &feed, &inherit, 0);
    SetHandleInformation(feed, HANDLE_FLAG_INHERIT, 0);
  } else {
    in = InheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION child{};
  const std::wstring folder = Wide(options.folder);
  // Under Wine on a loaded machine a start now and then fails for a moment: try a few times, and
  // say why when it never starts, so that a failed check shows the cause.
  bool started = false;
  DWORD startError = 0;
  for (int attempt = 0; attempt < 5 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE,
                             CREATE_UNICODE_ENVIRONMENT | DETACHED_PROCESS, environment.data(),
                             folder.empty() ? nullptr : folder.c_str(), &startup, &child);
    if (!started) startError = GetLastError();
  }
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  // A writer of its own feeds the pipe, so that input larger than the pipe's buffer flows while
  // tvx reads it, and the pipe ends when tvx stops reading early.
  std::thread writer;
  if (options.input) {
    writer = std::thread([feed, &options] {
      const char* data = options.input->data();
      std::size_t left = options.input->size();
      while (left > 0) {
        DWORD written = 0;
        if (!::WriteFile(feed, data, static_cast<DWORD>(std::min<std::size_t>(left, 1 << 20)), &written, nullptr)) break;
        data += written;
        left -= written;
      }
      CloseHandle(feed);
    });
  }
  if (started) {
    if (WaitForSingleObject(child.hProcess, options.timeoutSeconds * 1000) != WAIT_OBJECT_0) {
      TerminateProcess(child.hProcess, 255);
      WaitForSingleObject(child.hProcess, INFINITE);
    } else {
      DWORD code = 0;
      if (GetExitCodeProcess(child.hProcess, &code)) run.status = static_cast<int>(code);
    }
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
  } else if (options.input) {
    CloseHandle(feed);  // nobody reads: the writer ends at once
  }
  if (writer.joinable()) writer.join();
  run.out = ReadFile(capture.File("stdout"));
  run.err = ReadFile(capture.File("stderr"));
  if (!started) run.err += "(tvx.exe could not be started: error " + std::to_string(startError) + ")";
  return run;
}

}  // namespace tvx::testing
