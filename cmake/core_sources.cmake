# The folders whose sources make the core library, for the main build and
# for the fuzz target's own build. Each folder only adds files, never edits
# this list. Sets OUT to the sources under ROOT.
function(trax_core_sources root out)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${root}/app/*.cpp
       ${root}/messages/*.cpp
       ${root}/floppy/*.cpp
       ${root}/geometry/*.cpp
       ${root}/files/*.cpp
       ${root}/drives/*.cpp
       ${root}/image/*.cpp
       ${root}/text/*.cpp
       ${root}/util/*.cpp
       ${root}/platform/*.cpp)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# What the core library links: traximg's content checksums (nettle: MD5,
# SHA-1, SHA-256; zlib: CRC32) and its JSON output. A static build takes the
# archives, as it must.
function(trax_link_core_libraries target static)
  if(static)
    set(nettle_names libnettle.a)
    set(zlib_names libz.a)
  else()
    set(nettle_names nettle)
    set(zlib_names z)
  endif()
  find_path(TRAX_NETTLE_INCLUDE nettle/sha2.h REQUIRED)
  find_library(TRAX_NETTLE_LIBRARY NAMES ${nettle_names} REQUIRED)
  find_path(TRAX_ZLIB_INCLUDE zlib.h REQUIRED)
  find_library(TRAX_ZLIB_LIBRARY NAMES ${zlib_names} REQUIRED)
  find_package(nlohmann_json 3 REQUIRED)
  target_include_directories(${target} PRIVATE ${TRAX_NETTLE_INCLUDE} ${TRAX_ZLIB_INCLUDE})
  target_link_libraries(${target} PRIVATE ${TRAX_NETTLE_LIBRARY} ${TRAX_ZLIB_LIBRARY}
                        nlohmann_json::nlohmann_json)
endfunction()
