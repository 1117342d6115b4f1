# The folders whose sources make the core library, for the main build and
# for the fuzz target's own build. Each folder only adds files, never edits
# this list. Sets OUT to the sources under ROOT.
function(trax_core_sources root out)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${root}/app/*.cpp
       ${root}/messages/*.cpp
       ${root}/floppy/*.cpp
       ${root}/drives/*.cpp
       ${root}/image/*.cpp
       ${root}/text/*.cpp
       ${root}/util/*.cpp
       ${root}/platform/*.cpp)
  set(${out} ${sources} PARENT_SCOPE)
endfunction()
