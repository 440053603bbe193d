# Cross-building for 64-bit Windows with Debian's mingw-w64 (GCC, posix thread model), run under
# wine. QM_WINDOWS_PREFIXES lists the folders that hold the cross-built libraries (one or more,
# separated by ";"); only they and mingw's own folder are searched for libraries and headers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)
set(CMAKE_AR ${triplet}-ar)
set(CMAKE_RANLIB ${triplet}-ranlib)

if(NOT QM_WINDOWS_PREFIXES AND DEFINED ENV{QM_WINDOWS_PREFIXES})
  set(QM_WINDOWS_PREFIXES "$ENV{QM_WINDOWS_PREFIXES}")
endif()
# try_compile projects see the same prefixes.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QM_WINDOWS_PREFIXES)
set(CMAKE_FIND_ROOT_PATH ${QM_WINDOWS_PREFIXES} /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Static libraries first, so nothing but Qt's own DLLs has to travel beside the program.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a .lib)

# The compiler's runtimes (libgcc, libstdc++, winpthreads) go into every binary, executables and
# DLLs alike, so nothing but Qt's own DLLs travels beside the program: "-static" makes the linker
# take static archives (winpthreads' too); Windows' own libraries are import libraries either way.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")

find_program(QM_WINE wine)
if(QM_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QM_WINE})
endif()

set(pkgconfig_dirs "")
foreach(prefix IN LISTS QM_WINDOWS_PREFIXES)
  list(APPEND pkgconfig_dirs ${prefix}/lib/pkgconfig ${prefix}/share/pkgconfig)
endforeach()
list(APPEND pkgconfig_dirs /usr/${triplet}/lib/pkgconfig)
list(JOIN pkgconfig_dirs ":" pkgconfig_path)
set(ENV{PKG_CONFIG_LIBDIR} "${pkgconfig_path}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
