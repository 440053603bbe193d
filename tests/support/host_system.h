// What a test needs to know of, or change in, the system it runs on. One source file per system
// (host_system_posix.cpp, host_system_win32.cpp), chosen when the build is configured.
#pragma once

#include <gtest/gtest.h>

namespace qm::test {

// Sets a variable of this process's environment, or removes it, as getenv and the libraries the
// process uses see it.
void PutEnvironment(const char* name, const char* value);
void RemoveFromEnvironment(const char* name);

// True when this Windows program runs under wine (its ntdll exports wine_get_version).
bool RunsUnderWine();

// Why this system's TLS layer cannot show that a connection is refused; empty when it can. Wine's
// Schannel accepts an unknown authority, a certificate for another name and no authority file at
// all, so a refusal cannot be seen under wine.
const char* WhyTlsRefusalsAreNotSeen();

// The threads of this process (-1 when they cannot be counted), and the descriptors it holds
// open (on Windows its handles of files, pipes and sockets).
int ThreadCount();
int OpenDescriptorCount();

}  // namespace qm::test

// In a test that proves a TLS refusal: skips the test, printing why, where no refusal is seen.
#define QM_SKIP_UNLESS_TLS_REFUSES()                                             \
    do {                                                                         \
        if (const char* why = ::qm::test::WhyTlsRefusalsAreNotSeen(); *why != 0) \
            GTEST_SKIP() << why;                                                 \
    } while (false)
