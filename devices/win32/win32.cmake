# The Windows program (mingw-w64): build-windows/skaldo.exe, one file with its archive appended,
# statically linked, with the emblem as its icon. The baker and the table generator are build tools
# that run on the build machine: the archive, the icon and the generated tables come from the native
# build in SKALDO_NATIVE_DIR, whose baker also appends the archive.
set(SKALDO_NATIVE_DIR ${CMAKE_SOURCE_DIR}/build CACHE PATH "The native build that baked the archive")
set(NATIVE_ARCHIVE ${SKALDO_NATIVE_DIR}/skaldo.q9)
set(NATIVE_ICON ${SKALDO_NATIVE_DIR}/skaldo.ico)
set(NATIVE_BAKER ${SKALDO_NATIVE_DIR}/skaldo_bake)
if(NOT EXISTS ${SKALDO_NATIVE_DIR}/generated)
  message(FATAL_ERROR "No native build in ${SKALDO_NATIVE_DIR}: build it first (make windows does)")
endif()
enable_language(RC)

skaldo_table_sources(${SKALDO_NATIVE_DIR}/generated GENERATED_TABLE_SOURCES)
set_source_files_properties(${GENERATED_TABLE_SOURCES} PROPERTIES GENERATED TRUE)

include(devices/win32/musl_maths.cmake)
if(NOT SKALDO_MUSL_FOUND)
  message(FATAL_ERROR "No musl sources in ${SKALDO_MUSL_DIR}: install Debian's emscripten package")
endif()

# Everything of the program but the other platforms' backends (devices/files.cpp is POSIX's file
# replacement), and the in-memory archive opener that only the fuzz targets use (it needs POSIX
# fmemopen).
file(GLOB WIN32_CORE_SOURCES CONFIGURE_DEPENDS
  archive/*.cpp pipeline/*.cpp effects/*.cpp shell/*.cpp devices/*.cpp)
list(FILTER WIN32_CORE_SOURCES EXCLUDE REGEX
  "(shell/main\\.cpp|devices/.*_(sdl|linux)\\.cpp|devices/files\\.cpp|archive/archive_buffer\\.cpp)$")
add_library(skaldo_core STATIC ${WIN32_CORE_SOURCES} ${GENERATED_TABLE_SOURCES})
target_include_directories(skaldo_core PUBLIC ${CMAKE_SOURCE_DIR} ${SKALDO_NATIVE_DIR}/generated)
# 64-bit file offsets for fseeko and ftello, as on Linux.
target_compile_definitions(skaldo_core PUBLIC _FILE_OFFSET_BITS=64)
# The effects' tables are built on helper threads behind the titles, as on Linux (winpthreads,
# linked in statically).
find_package(Threads REQUIRED)
target_compile_definitions(skaldo_core PRIVATE SKALDO_THREADS)
target_link_libraries(skaldo_core PUBLIC Threads::Threads)

# The icon, the manifest and the version, compiled into the program by windres.
set(SKALDO_ICON_FILE ${NATIVE_ICON})
# Both carry the project's version.
set(SKALDO_MANIFEST_FILE ${CMAKE_BINARY_DIR}/skaldo.manifest)
configure_file(devices/win32/skaldo.manifest ${SKALDO_MANIFEST_FILE} @ONLY)
configure_file(devices/win32/skaldo.rc.in ${CMAKE_BINARY_DIR}/skaldo.rc @ONLY)
set_source_files_properties(${CMAKE_BINARY_DIR}/skaldo.rc PROPERTIES
  OBJECT_DEPENDS "${NATIVE_ICON};${SKALDO_MANIFEST_FILE}")

# The program before its archive is appended: a GUI program (no console window of its own), with
# libstdc++, libgcc and winpthreads linked in, so that it needs no DLL beside it; stripped.
file(GLOB WIN32_PLATFORM_SOURCES CONFIGURE_DEPENDS devices/win32/*.cpp)
add_executable(skaldo_exe WIN32 shell/main.cpp ${WIN32_PLATFORM_SOURCES} ${CMAKE_BINARY_DIR}/skaldo.rc)
target_compile_definitions(skaldo_exe PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
# musl's maths come right after the program's own code, so that its calls of sin, cos, tan, atan2,
# exp, log and pow are linked to them before the C runtime's libraries are searched. The link map
# records where every function came from (the Windows test reads it).
target_link_libraries(skaldo_exe PRIVATE skaldo_core skaldo_musl_maths winmm dwmapi)
# No link time in the file's header: the same sources give the same bytes.
target_link_options(skaldo_exe PRIVATE -static -s -Wl,--no-insert-timestamp
  -Wl,-Map=${CMAKE_BINARY_DIR}/skaldo_exe.map)

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/skaldo.exe
  COMMAND ${NATIVE_BAKER} join $<TARGET_FILE:skaldo_exe> ${NATIVE_ARCHIVE} ${CMAKE_BINARY_DIR}/skaldo.exe
  DEPENDS skaldo_exe ${NATIVE_ARCHIVE} ${NATIVE_BAKER}
  COMMENT "Appending the archive to the Windows program"
  VERBATIM)
add_custom_target(skaldo_program ALL DEPENDS ${CMAKE_BINARY_DIR}/skaldo.exe)
