include(${CMAKE_CURRENT_LIST_DIR}/third_party.cmake)

# The folders as libraries. trax_layer(NAME FOLDER...) makes trax_NAME from
# the sources directly in the FOLDERs (a subfolder not named is a layer of
# its own), links it to the layer made before it, and gives it an include
# root of its own: ${CMAKE_BINARY_DIR}/layers/NAME holding links to the
# FOLDERs' headers alone. A file sees a header only through the root of its layer or
# of one below, so `#include "image/disk_image.h"` in util/ is "no such
# file". New files are picked up at the next build (CONFIGURE_DEPENDS).
set(TRAX_LAYER_BELOW "")
set(TRAX_LIBRARIES "")

function(trax_layer name)
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  set(headers "")
  set(sources "")
  foreach(folder ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}
         ${CMAKE_SOURCE_DIR}/${folder}/*.h ${CMAKE_SOURCE_DIR}/${folder}/*.inc)
    list(APPEND headers ${found})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  file(REMOVE_RECURSE ${root})
  foreach(header ${headers})
    get_filename_component(dir ${root}/${header} DIRECTORY)
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${header} ${root}/${header} SYMBOLIC)
  endforeach()
  list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")  # the programs' main functions
  set(target trax_${name})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${root})
    target_compile_options(${target} PRIVATE ${TRAX_WARNINGS})
    if(TRAX_LAYER_BELOW)
      target_link_libraries(${target} PUBLIC ${TRAX_LAYER_BELOW})
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${root})
    if(TRAX_LAYER_BELOW)
      target_link_libraries(${target} INTERFACE ${TRAX_LAYER_BELOW})
    endif()
  endif()
  set(TRAX_LAYER_BELOW ${target} PARENT_SCOPE)
  if(sources)
    set(TRAX_LIBRARIES ${TRAX_LIBRARIES} ${target} PARENT_SCOPE)
  endif()
endfunction()

# The libraries of others, linked where they are used and nowhere else:
# the JSON library by the JSON module's layer, zlib's CRC-32 by the image
# layer (the conversion record) and traximg, nettle's digests by traximg.
function(trax_link_third_party static)
  trax_find_third_party(${static})
  find_package(nlohmann_json 3 REQUIRED)
  target_link_libraries(trax_text PRIVATE nlohmann_json::nlohmann_json)
  target_include_directories(trax_image PRIVATE ${TRAX_ZLIB_INCLUDE})
  target_link_libraries(trax_image PRIVATE ${TRAX_ZLIB_LIBRARY})
  target_include_directories(trax_traximg PRIVATE ${TRAX_NETTLE_INCLUDE} ${TRAX_ZLIB_INCLUDE})
  target_link_libraries(trax_traximg PRIVATE ${TRAX_NETTLE_LIBRARY} ${TRAX_ZLIB_LIBRARY})
endfunction()
