include(${CMAKE_CURRENT_LIST_DIR}/third_party.cmake)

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
# SHA-1, SHA-256; zlib: CRC32) and its JSON output.
function(trax_link_core_libraries target static)
  trax_find_third_party(${static})
  find_package(nlohmann_json 3 REQUIRED)
  target_include_directories(${target} PRIVATE ${TRAX_NETTLE_INCLUDE} ${TRAX_ZLIB_INCLUDE})
  target_link_libraries(${target} PRIVATE ${TRAX_NETTLE_LIBRARY} ${TRAX_ZLIB_LIBRARY}
                        nlohmann_json::nlohmann_json)
endfunction()
