# Settings of the Windows build (cmake/mingw-w64.cmake cross-compiles it).
# Every library comes from scripts/windows/build-deps as a static library,
# so their headers must not expect DLL imports.
add_compile_definitions(CURL_STATICLIB SODIUM_STATIC LZMA_API_STATIC
    # Windows 10 and later: the Winsock and Win32 calls in use exist there.
    _WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
# Only static libraries: an import library found first would tie the
# programs to DLLs that are not shipped.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
