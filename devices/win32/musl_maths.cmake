# musl's double-precision maths as the static library skaldo_musl_maths, compiled from the sources
# Debian ships inside its Emscripten package (nothing of musl is kept in this tree). The Windows
# program links it ahead of the C runtime, so that its transcendental functions are these on every
# Windows, as in the browser build; the native build links it into a second run of the recorded
# show, which shows that on every recorded frame these functions draw what glibc's do.
set(SKALDO_MUSL_DIR /usr/share/emscripten/system/lib/libc/musl CACHE PATH
    "musl's sources (Debian's emscripten package)")
# SKALDO_MUSL_FOUND tells whether the sources are there; without them no library is made.
set(SKALDO_MUSL_FOUND OFF)
if(NOT EXISTS ${SKALDO_MUSL_DIR}/src/math/sin.c)
  return()
endif()
set(SKALDO_MUSL_FOUND ON)
enable_language(C)
set(CMAKE_C_FLAGS_RELEASE "-O2")

# The functions the show calls whose results are not exact by definition (GCC turns a sin and a
# cos of one angle into sincos), then the kernels and tables they use. floor, fmod, sqrt, lround,
# fmin and fmax give the one exact answer anywhere and stay the C runtime's.
set(MUSL_MATHS_SOURCES
  sin cos sincos tan atan atan2 exp log pow
  __sin __cos __tan __rem_pio2 __rem_pio2_large exp_data log_data pow_data
  __math_oflow __math_uflow __math_xflow __math_divzero __math_invalid)
list(TRANSFORM MUSL_MATHS_SOURCES PREPEND ${SKALDO_MUSL_DIR}/src/math/)
list(TRANSFORM MUSL_MATHS_SOURCES APPEND .c)
add_library(skaldo_musl_maths STATIC ${MUSL_MATHS_SOURCES})
# musl's own build flags for its C sources; its warnings are not this project's to mend.
target_compile_options(skaldo_musl_maths PRIVATE
  -std=c99 -fno-builtin -frounding-math -fexcess-precision=standard -fno-strict-aliasing
  -ffp-contract=off -w)
# musl marks its internal symbols with a visibility macro that its own headers define, and its
# kernels' names clash with glibc's declarations.
target_compile_definitions(skaldo_musl_maths PRIVATE hidden=)
target_compile_options(skaldo_musl_maths PRIVATE -include ${CMAKE_CURRENT_LIST_DIR}/musl/kernel_names.h)
target_include_directories(skaldo_musl_maths PRIVATE
  ${SKALDO_MUSL_DIR}/src/internal ${SKALDO_MUSL_DIR}/arch/generic)
if(WIN32)
  # The two POSIX headers musl's internals include, which mingw-w64 does not have.
  target_include_directories(skaldo_musl_maths BEFORE PRIVATE ${CMAKE_CURRENT_LIST_DIR}/musl)
endif()
