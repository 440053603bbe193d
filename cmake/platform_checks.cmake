# What this system offers, found at configure time (as curl does) instead of guessed from its name:
# each HAVE_<NAME> is defined in the generated header "qm_platform.h" when the call or header
# exists. Code that needs one includes that header through the target qm_platform; larger
# differences pick one source file or the other in a folder's CMakeLists.txt from the same results.
include(CheckSymbolExists)
include(CheckIncludeFileCXX)

check_symbol_exists(mallopt "malloc.h" HAVE_MALLOPT)
check_symbol_exists(madvise "sys/mman.h" HAVE_MADVISE)
check_symbol_exists(mmap "sys/mman.h" HAVE_MMAP)
check_symbol_exists(poll "poll.h" HAVE_POLL)
check_symbol_exists(fsync "unistd.h" HAVE_FSYNC)
check_symbol_exists(lstat "sys/stat.h" HAVE_LSTAT)
check_symbol_exists(access "unistd.h" HAVE_ACCESS)
check_symbol_exists(setenv "stdlib.h" HAVE_SETENV)
check_symbol_exists(fork "unistd.h" HAVE_FORK)
check_symbol_exists(iconv_open "iconv.h" HAVE_ICONV)
# The Win32 API: wide-character files, code pages, fiber-local storage, Winsock.
check_symbol_exists(MultiByteToWideChar "windows.h" HAVE_WIN32_API)

configure_file(${CMAKE_CURRENT_LIST_DIR}/qm_platform.h.in
               ${CMAKE_BINARY_DIR}/include/platform/qm_platform.h)
add_library(qm_platform INTERFACE)
target_include_directories(qm_platform INTERFACE ${CMAKE_BINARY_DIR}/include/platform)
