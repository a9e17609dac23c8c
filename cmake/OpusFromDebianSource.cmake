# libopus for the Windows build, compiled from Debian's source package.

set(TINDRALE_OPUS_CACHE "" CACHE PATH "Where Debian's opus source package is fetched and unpacked")

include(${CMAKE_CURRENT_LIST_DIR}/DebianSource.cmake)

function(tindrale_opus_source out_var)
  tindrale_debian_source(opus "${TINDRALE_OPUS_CACHE}" CMakeLists.txt _src)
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
