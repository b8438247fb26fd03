# The browser build (Emscripten): the program as a page, its script and WebAssembly module, and
# the archive the page fetches. The baker and the table generator are build tools that run on the
# build machine: their outputs come from the native build in SKALDO_NATIVE_DIR.
set(SKALDO_NATIVE_DIR ${CMAKE_SOURCE_DIR}/build CACHE PATH "The native build that baked the archive")
set(NATIVE_ARCHIVE ${SKALDO_NATIVE_DIR}/skaldo.q9)
if(NOT EXISTS ${SKALDO_NATIVE_DIR}/generated)
  message(FATAL_ERROR "No native build in ${SKALDO_NATIVE_DIR}: build it first (make web does)")
endif()

skaldo_table_sources(${SKALDO_NATIVE_DIR}/generated GENERATED_TABLE_SOURCES)
set_source_files_properties(${GENERATED_TABLE_SOURCES} PROPERTIES GENERATED TRUE)

file(GLOB WEB_CORE_SOURCES CONFIGURE_DEPENDS
  archive/*.cpp pipeline/*.cpp effects/*.cpp shell/*.cpp devices/*.cpp devices/web/*.cpp)
list(FILTER WEB_CORE_SOURCES EXCLUDE REGEX "devices/.*_(sdl|linux)\\.cpp$")
add_executable(skaldo_web ${WEB_CORE_SOURCES} ${GENERATED_TABLE_SOURCES})
target_include_directories(skaldo_web PRIVATE ${CMAKE_SOURCE_DIR} ${SKALDO_NATIVE_DIR}/generated)
set_target_properties(skaldo_web PROPERTIES OUTPUT_NAME skaldo SUFFIX .js)
# WebAssembly SIMD: the vector types of the render code become 128-bit vectors here too, and so
# do the loops the compiler vectorizes itself (lane by lane, so every result stays the same).
# Every browser with SIMD also has the bulk memory operations (memset and memcpy in one
# instruction), conversions without trapping, and sign extension.
set(WEB_FEATURES -msimd128 -mbulk-memory -mnontrapping-fptoint -msign-ext)
target_compile_options(skaldo_web PRIVATE ${WEB_FEATURES})
set(WEB_LIBRARY ${CMAKE_SOURCE_DIR}/devices/web/page_library.js)
# A factory rather than a global: the page makes a fresh program for every run of the show (the
# next one precalculates while the end of the last is shown), and fetches the module itself.
target_link_options(skaldo_web PRIVATE
  ${WEB_FEATURES} -sMODULARIZE=1 -sEXPORT_NAME=createSkaldo
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=64MB -sENVIRONMENT=web -sINVOKE_RUN=0
  "-sEXPORTED_RUNTIME_METHODS=['callMain','ccall','FS']" -sFORCE_FILESYSTEM=1
  --js-library ${WEB_LIBRARY})
set_property(TARGET skaldo_web APPEND PROPERTY LINK_DEPENDS ${WEB_LIBRARY})

# The page and the archive beside the program.
set(WEB_FILES "")
foreach(name index.html page.js sound_worklet.js)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/devices/web/${name} ${CMAKE_BINARY_DIR}/${name}
    DEPENDS ${CMAKE_SOURCE_DIR}/devices/web/${name}
    VERBATIM)
  list(APPEND WEB_FILES ${CMAKE_BINARY_DIR}/${name})
endforeach()
# The archive goes compressed: most static hosts send an unknown file type as it is, and the page
# unpacks it itself. -n keeps the bytes the same from build to build.
find_program(GZIP gzip REQUIRED)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/skaldo.q9.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${NATIVE_ARCHIVE} ${CMAKE_BINARY_DIR}/skaldo.q9
  COMMAND ${GZIP} -9 -n -f ${CMAKE_BINARY_DIR}/skaldo.q9
  DEPENDS ${NATIVE_ARCHIVE}
  COMMENT "Compressing the archive the native build baked"
  VERBATIM)
list(APPEND WEB_FILES ${CMAKE_BINARY_DIR}/skaldo.q9.gz)

# Installable and offline: the manifest and its icons (the emblem, baked by the native build's
# baker from the archive), and the service worker that keeps every file of this build, its cache
# named after their hash.
set(WEB_ICONS "")
foreach(size 192 512)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/icon-${size}.png
    COMMAND ${SKALDO_NATIVE_DIR}/skaldo_bake png-icon ${NATIVE_ARCHIVE} ${size} ${CMAKE_BINARY_DIR}/icon-${size}.png
    DEPENDS ${NATIVE_ARCHIVE} ${SKALDO_NATIVE_DIR}/skaldo_bake
    COMMENT "Baking the page's ${size} px icon"
    VERBATIM)
  list(APPEND WEB_ICONS ${CMAKE_BINARY_DIR}/icon-${size}.png)
endforeach()
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/manifest.webmanifest
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/devices/web/manifest.webmanifest
          ${CMAKE_BINARY_DIR}/manifest.webmanifest
  DEPENDS ${CMAKE_SOURCE_DIR}/devices/web/manifest.webmanifest
  VERBATIM)
list(APPEND WEB_FILES ${WEB_ICONS} ${CMAKE_BINARY_DIR}/manifest.webmanifest)

# Every file of the page as a host serves it, the module first: the worker keeps these, and the
# release ships them with the worker itself.
set(WEB_OUTPUTS $<TARGET_FILE_NAME:skaldo_web> $<TARGET_FILE_BASE_NAME:skaldo_web>.wasm)
foreach(file ${WEB_FILES})
  file(RELATIVE_PATH name ${CMAKE_BINARY_DIR} ${file})
  list(APPEND WEB_OUTPUTS ${name})
endforeach()
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/service_worker.js
  COMMAND ${CMAKE_COMMAND} -DTEMPLATE=${CMAKE_SOURCE_DIR}/devices/web/service_worker.js
          -DOUT=${CMAKE_BINARY_DIR}/service_worker.js -DDIR=${CMAKE_BINARY_DIR} "-DFILES=${WEB_OUTPUTS}"
          -P ${CMAKE_SOURCE_DIR}/devices/web/stamp_worker.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/devices/web/service_worker.js ${CMAKE_SOURCE_DIR}/devices/web/stamp_worker.cmake
          skaldo_web ${WEB_FILES}
  COMMENT "Naming the offline cache after this build"
  VERBATIM)
list(APPEND WEB_FILES ${CMAKE_BINARY_DIR}/service_worker.js)
list(APPEND WEB_OUTPUTS service_worker.js)
add_custom_target(skaldo_page ALL DEPENDS ${WEB_FILES})

# The page's files, one path a line in web-files.txt: the release copies exactly these
# (scripts/make-dist), so a file added to WEB_FILES above ships with the page.
list(JOIN WEB_OUTPUTS "\n" WEB_OUTPUT_LINES)
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/web-files.txt CONTENT "${WEB_OUTPUT_LINES}\n")
