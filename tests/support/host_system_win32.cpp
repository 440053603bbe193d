// host_system.h on Windows (and under wine): the C runtime's environment, ntdll's exports, the
// thread snapshot and the system's handle table.
// clang-format off
#include <windows.h>
#include <tlhelp32.h>
#include <winternl.h>
// clang-format on

#include <cstdlib>
#include <vector>

#include "support/host_system.h"

namespace qm::test {

namespace {

// One entry of the system's handle table as NtQuerySystemInformation's class 64 (the extended
// handle information) lists it.
struct HandleEntry {
    void* object;
    ULONG_PTR processId;
    ULONG_PTR handle;
    ULONG grantedAccess;
    USHORT creatorBackTraceIndex;
    USHORT objectTypeIndex;
    ULONG attributes;
    ULONG reserved;
};
struct HandleTable {
    ULONG_PTR count;
    ULONG_PTR reserved;
    HandleEntry entries[1];
};
constexpr auto kExtendedHandleInformation = static_cast<SYSTEM_INFORMATION_CLASS>(64);
constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);

// The system's handle table; empty when it cannot be read.
std::vector<char> SystemHandleTable() {
    std::vector<char> buffer(std::size_t{1} << 20);
    NTSTATUS status;
    while ((status = ::NtQuerySystemInformation(kExtendedHandleInformation, buffer.data(),
                                                static_cast<ULONG>(buffer.size()), nullptr)) ==
           kInfoLengthMismatch) {
        buffer.resize(buffer.size() * 2);
    }
    if (status != 0) buffer.clear();
    return buffer;
}

}  // namespace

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

// This process's file handles, sockets included. Handles of other kinds come and go with the
// libraries' own state (an event made the first time a lock is contended, say), so they are not
// counted. The table numbers the kinds; a file handle opened here shows which number is "file".
int OpenDescriptorCount() {
    const HANDLE probe = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (probe == INVALID_HANDLE_VALUE) return -1;
    const std::vector<char> buffer = SystemHandleTable();
    ::CloseHandle(probe);
    if (buffer.empty()) return -1;
    const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
    const ULONG_PTR self = ::GetCurrentProcessId();
    int fileType = -1;
    for (ULONG_PTR i = 0; i < table->count; ++i) {
        const HandleEntry& entry = table->entries[i];
        if (entry.processId == self && entry.handle == reinterpret_cast<ULONG_PTR>(probe)) {
            fileType = entry.objectTypeIndex;
        }
    }
    int count = 0;
    for (ULONG_PTR i = 0; i < table->count; ++i) {
        const HandleEntry& entry = table->entries[i];
        count += entry.processId == self && entry.objectTypeIndex == fileType;
    }
    return fileType < 0 ? -1 : count - 1;  // less the probe
}

}  // namespace qm::test
