# GNU FriBidi for the Windows build, compiled from Debian's source package. The source ships its
# Unicode tables generated, so the library's C files build as they are; only the two configured
# headers are written here.

include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)

set(TINDRALE_FRIBIDI_CACHE "" CACHE PATH "Where Debian's fribidi source package is fetched and unpacked")

# tindrale_fribidi_mingw(TARGET): builds the static library and links TARGET to it.
function(tindrale_fribidi_mingw target)
  tindrale_debian_source(fribidi "${TINDRALE_FRIBIDI_CACHE}" lib/fribidi-bidi.c _src)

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
