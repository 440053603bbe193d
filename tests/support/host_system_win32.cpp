// host_system.h on Windows (and under wine): the C runtime's environment, ntdll's exports, the
// thread snapshot and the process's handles.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
// clang-format on

#include <cstdlib>

#include "support/host_system.h"

namespace qm::test {

// The C runtime's environment and the process's (which libcurl reads) both change; an empty value
// removes the variable.
void PutEnvironment(const char* name, const char* value) { ::_putenv_s(name, value); }
void RemoveFromEnvironment(const char* name) { ::_putenv_s(name, ""); }

bool RunsUnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

int ThreadCount() {
    const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = ::Thread32First(snapshot, &entry); more;
         more = ::Thread32Next(snapshot, &entry)) {
        count += entry.th32OwnerProcessID == ::GetCurrentProcessId();
    }
    ::CloseHandle(snapshot);
    return count;
}

// The process's handles that name a file, a pipe or a socket. Handles of other kinds come and go
// with the libraries' own state (an event made the first time a lock is contended, say), so they
// are not counted. Handle values are multiples of 4 handed out from the low end of the process's
// table, so a run of 1024 unused values is its end. (wine's GetProcessHandleCount reports 0, and
// its system-wide handle list can crash wineserver while processes start and end.)
int OpenDescriptorCount() {
    constexpr int kEndGap = 1024;
    int count = 0;
    int unused = 0;
    for (ULONG_PTR value = 4; unused < kEndGap; value += 4) {
        const HANDLE handle = reinterpret_cast<HANDLE>(value);
        DWORD flags;
        if (!::GetHandleInformation(handle, &flags)) {
            ++unused;
            continue;
        }
        unused = 0;
        ::SetLastError(NO_ERROR);
        count += ::GetFileType(handle) != FILE_TYPE_UNKNOWN || ::GetLastError() == NO_ERROR;
    }
    return count;
}

}  // namespace qm::test
