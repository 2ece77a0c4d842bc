# Cross-compiling for 64-bit Windows with Debian's mingw-w64.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The static libraries built by scripts/windows/build-deps are found under
# ZANDORI_WIN_DEPS (environment or cache; default ~/.cache/zandori/win-deps).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZANDORI_MINGW x86_64-w64-mingw32)
# The -posix compilers: the default (win32) thread model has no std::thread.
set(CMAKE_C_COMPILER ${ZANDORI_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZANDORI_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${ZANDORI_MINGW}-windres)

if(NOT ZANDORI_WIN_DEPS)
    if(DEFINED ENV{ZANDORI_WIN_DEPS})
        set(ZANDORI_WIN_DEPS "$ENV{ZANDORI_WIN_DEPS}")
    else()
        set(ZANDORI_WIN_DEPS "$ENV{HOME}/.cache/zandori/win-deps")
    endif()
endif()
set(ZANDORI_WIN_DEPS "${ZANDORI_WIN_DEPS}" CACHE PATH "Prefix of the Windows static libraries")

set(CMAKE_FIND_ROOT_PATH "${ZANDORI_WIN_DEPS}" /usr/${ZANDORI_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees only the Windows prefix, and static libraries need the
# libraries they themselves depend on.
set(ENV{PKG_CONFIG_LIBDIR} "${ZANDORI_WIN_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(PKG_CONFIG_ARGN --static)

# Debian ships zlib for mingw as both an import library and libz.a; only the
# static one keeps the programs free of DLLs that wine would have to find.
set(ZLIB_LIBRARY /usr/${ZANDORI_MINGW}/lib/libz.a CACHE FILEPATH "")
set(ZLIB_INCLUDE_DIR /usr/${ZANDORI_MINGW}/include CACHE PATH "")

# Self-contained executables: the C++ run time and winpthread linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests run through wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
