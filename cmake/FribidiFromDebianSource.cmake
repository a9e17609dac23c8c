# GNU FriBidi for the Windows build, compiled from Debian's source package (fetched with
# `apt-get source`, unpacked with Debian's patches by `dpkg-source -x`, kept in a cache folder
# outside the source tree). The source ships its Unicode tables generated, so the library's C
# files build as they are; only the two configured headers are written here.

set(TINDRALE_FRIBIDI_CACHE "" CACHE PATH "Where Debian's fribidi source package is fetched and unpacked")

# tindrale_fribidi_mingw(TARGET): builds the static library and links TARGET to it.
function(tindrale_fribidi_mingw target)
  set(_cache "${TINDRALE_FRIBIDI_CACHE}")
  if(NOT _cache)
    if(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
      set(_cache "$ENV{HOME}/.cache/tindrale-fribidi")
    else()
      set(_cache "${CMAKE_BINARY_DIR}/fribidi-source")
    endif()
  endif()
  file(MAKE_DIRECTORY "${_cache}")
  file(GLOB _dsc "${_cache}/fribidi_*.dsc")
  if(NOT _dsc)
    message(STATUS "Fetching Debian's fribidi source package into ${_cache}")
    execute_process(COMMAND apt-get source --download-only fribidi
      WORKING_DIRECTORY "${_cache}" RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
    file(GLOB _dsc "${_cache}/fribidi_*.dsc")
    if(NOT _rc EQUAL 0 OR NOT _dsc)
      message(FATAL_ERROR "apt-get source fribidi failed (run scripts/setup.sh for the deb-src entries): ${_err}")
    endif()
  endif()
  list(SORT _dsc)
  list(GET _dsc -1 _dsc)
  get_filename_component(_name "${_dsc}" NAME_WLE)  # fribidi_1.0.8-2.1
  set(_src "${_cache}/${_name}")
  if(NOT EXISTS "${_src}/lib/fribidi-bidi.c")
    file(REMOVE_RECURSE "${_src}")
    execute_process(COMMAND dpkg-source -x "${_dsc}" "${_src}"
      WORKING_DIRECTORY "${_cache}" RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0 OR NOT EXISTS "${_src}/lib/fribidi-bidi.c")
      message(FATAL_ERROR "dpkg-source -x ${_dsc} failed: ${_err}")
    endif()
  endif()

  file(READ "${_src}/configure.ac" _ac)
  string(REGEX MATCH "fribidi_major_version, *([0-9]+)" _m "${_ac}")
  set(_major ${CMAKE_MATCH_1})
  string(REGEX MATCH "fribidi_minor_version, *([0-9]+)" _m "${_ac}")
  set(_minor ${CMAKE_MATCH_1})
  string(REGEX MATCH "fribidi_micro_version, *([0-9]+)" _m "${_ac}")
  set(_micro ${CMAKE_MATCH_1})
  set(_gen ${CMAKE_BINARY_DIR}/fribidi/include)
  file(MAKE_DIRECTORY ${_gen})
  file(WRITE ${_gen}/fribidi-config.h.tmp
"#ifndef FRIBIDI_CONFIG_H
#define FRIBIDI_CONFIG_H
#define FRIBIDI \"fribidi\"
#define FRIBIDI_NAME \"GNU FriBidi\"
#define FRIBIDI_BUGREPORT \"\"
#define FRIBIDI_VERSION \"${_major}.${_minor}.${_micro}\"
#define FRIBIDI_MAJOR_VERSION ${_major}
#define FRIBIDI_MINOR_VERSION ${_minor}
#define FRIBIDI_MICRO_VERSION ${_micro}
#define FRIBIDI_INTERFACE_VERSION 4
#define FRIBIDI_INTERFACE_VERSION_STRING \"4\"
#define FRIBIDI_SIZEOF_INT 4
#undef FRIBIDI_BUILT_WITH_MSVC
#endif
")
  file(COPY_FILE ${_gen}/fribidi-config.h.tmp ${_gen}/fribidi-config.h ONLY_IF_DIFFERENT)

  set(_sources "")
  foreach(_f fribidi fribidi-bidi fribidi-bidi-types fribidi-brackets fribidi-mirroring fribidi-run
             fribidi-arabic fribidi-joining fribidi-joining-types fribidi-shape fribidi-deprecated
             fribidi-char-sets fribidi-char-sets-cap-rtl fribidi-char-sets-cp1255 fribidi-char-sets-cp1256
             fribidi-char-sets-iso8859-6 fribidi-char-sets-iso8859-8 fribidi-char-sets-utf8)
    list(APPEND _sources ${_src}/lib/${_f}.c)
  endforeach()
  add_library(fribidi_static STATIC EXCLUDE_FROM_ALL ${_sources})
  target_include_directories(fribidi_static SYSTEM PUBLIC ${_gen} ${_src}/lib)
  target_compile_definitions(fribidi_static PRIVATE HAVE_STDLIB_H=1 HAVE_STRING_H=1 STDC_HEADERS=1 HAVE_STRINGIZE=1)
  target_compile_options(fribidi_static PRIVATE -w -O2)
  # The public headers are included as <fribidi.h>, as from Debian's package.
  target_link_libraries(${target} INTERFACE fribidi_static)
endfunction()
