# Debian source packages for libraries the Windows build compiles itself: `apt-get source`
# fetches one (deb-src entries come from scripts/setup.sh) and `dpkg-source -x` unpacks it with
# Debian's patches, both into a cache folder outside the source tree that later builds reuse.

# tindrale_debian_source(PACKAGE CACHE MARKER OUT_VAR): the unpacked source folder of PACKAGE in
# CACHE (default ~/.cache/tindrale-PACKAGE); MARKER, a file relative to the source, shows a
# complete unpacking.
function(tindrale_debian_source package cache marker out_var)
  set(_cache "${cache}")
  if(NOT _cache)
    if(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
      set(_cache "$ENV{HOME}/.cache/tindrale-${package}")
    else()
      set(_cache "${CMAKE_BINARY_DIR}/${package}-source")
    endif()
  endif()
  file(MAKE_DIRECTORY "${_cache}")

  file(GLOB _dsc "${_cache}/${package}_*.dsc")
  if(NOT _dsc)
    message(STATUS "Fetching Debian's ${package} source package into ${_cache}")
    execute_process(COMMAND apt-get source --download-only ${package}
      WORKING_DIRECTORY "${_cache}" RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
    file(GLOB _dsc "${_cache}/${package}_*.dsc")
    if(NOT _rc EQUAL 0 OR NOT _dsc)
      message(FATAL_ERROR "apt-get source ${package} failed (run scripts/setup.sh for the deb-src entries): ${_err}")
    endif()
  endif()
  list(SORT _dsc)
  list(GET _dsc -1 _dsc)
  get_filename_component(_name "${_dsc}" NAME_WLE)  # e.g. opus_1.3.1-3
  set(_src "${_cache}/${_name}")
  if(NOT EXISTS "${_src}/${marker}")
    file(REMOVE_RECURSE "${_src}")
    execute_process(COMMAND dpkg-source -x "${_dsc}" "${_src}"
      WORKING_DIRECTORY "${_cache}" RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_VARIABLE _err)
    if(NOT _rc EQUAL 0 OR NOT EXISTS "${_src}/${marker}")
      message(FATAL_ERROR "dpkg-source -x ${_dsc} failed: ${_err}")
    endif()
  endif()
  set(${out_var} "${_src}" PARENT_SCOPE)
endfunction()
