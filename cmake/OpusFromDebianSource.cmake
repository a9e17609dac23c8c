# libopus for the Windows build, compiled from Debian's source package: `apt-get source` fetches
# it (deb-src entries come from scripts/setup.sh) and `dpkg-source -x` unpacks it with Debian's
# patches. Both are kept in a cache folder outside the source tree and reused by later builds.

set(TINDRALE_OPUS_CACHE "" CACHE PATH "Where Debian's opus source package is fetched and unpacked")

function(tindrale_opus_source out_var)
  set(_cache "${TINDRALE_OPUS_CACHE}")
  if(NOT _cache)
    if(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
      set(_cache "$ENV{HOME}/.cache/tindrale-opus")
    else()
      set(_cache "${CMAKE_BINARY_DIR}/opus-source")
    endif()
  endif()
  file(MAKE_DIRECTORY "${_cache}")

  file(GLOB _dsc "${_cache}/opus_*.dsc")
  if(NOT _dsc)
    message(STATUS "Fetching Debian's opus source package into ${_cache}")
    execute_process(COMMAND apt-get source --download-only opus
      WORKING_DIRECTORY "${_cache}" RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
    file(GLOB _dsc "${_cache}/opus_*.dsc")
    if(NOT _rc EQUAL 0 OR NOT _dsc)
      message(FATAL_ERROR "apt-get source opus failed (run scripts/setup.sh for the deb-src entries): ${_err}")
    endif()
  endif()
  list(SORT _dsc)
  list(GET _dsc -1 _dsc)
  get_filename_component(_name "${_dsc}" NAME_WLE)  # opus_1.3.1-3
  set(_src "${_cache}/${_name}")
  if(NOT EXISTS "${_src}/CMakeLists.txt")
    file(REMOVE_RECURSE "${_src}")
    execute_process(COMMAND dpkg-source -x "${_dsc}" "${_src}"
      WORKING_DIRECTORY "${_cache}" RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0 OR NOT EXISTS "${_src}/CMakeLists.txt")
      message(FATAL_ERROR "dpkg-source -x ${_dsc} failed: ${_err}")
    endif()
  endif()
  set(${out_var} "${_src}" PARENT_SCOPE)
endfunction()

# tindrale_opus_mingw(SOURCE_DIR TARGET): builds the static library with the source's own
# autotools for the MinGW host, and links TARGET to it.
function(tindrale_opus_mingw src target)
  include(ExternalProject)
  set(_prefix ${CMAKE_BINARY_DIR}/opus)
  file(MAKE_DIRECTORY ${_prefix}/include/opus)
  # The compiler's host triplet: x86_64-w64-mingw32-gcc-posix -> x86_64-w64-mingw32.
  get_filename_component(_cc_name ${CMAKE_C_COMPILER} NAME)
  string(REGEX REPLACE "-gcc.*$" "" _host ${_cc_name})
  set(_cc ${CMAKE_C_COMPILER})
  if(CMAKE_C_COMPILER_LAUNCHER)
    set(_cc "${CMAKE_C_COMPILER_LAUNCHER} ${CMAKE_C_COMPILER}")
  endif()
  ExternalProject_Add(opus_mingw
    SOURCE_DIR ${src}
    PREFIX ${_prefix}
    INSTALL_DIR ${_prefix}
    CONFIGURE_COMMAND ${src}/configure --host=${_host} --prefix=<INSTALL_DIR> --enable-static --disable-shared
      --disable-doc --disable-extra-programs "CC=${_cc}" "CFLAGS=-O2"
    BUILD_COMMAND make -j3
    INSTALL_COMMAND make install
    BUILD_BYPRODUCTS <INSTALL_DIR>/lib/libopus.a
    LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)
  add_library(opus_static STATIC IMPORTED GLOBAL)
  set_target_properties(opus_static PROPERTIES IMPORTED_LOCATION ${_prefix}/lib/libopus.a)
  add_dependencies(opus_static opus_mingw)
  target_include_directories(${target} SYSTEM INTERFACE ${_prefix}/include/opus)
  # The library is built with its stack protection and fortified calls, which MinGW keeps in libssp.
  target_link_libraries(${target} INTERFACE opus_static ssp)
endfunction()
