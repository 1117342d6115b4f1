# The libraries of others, found once for the main build and for the fuzz
# target's own build: nettle's digests and zlib's CRC-32 (traximg's
# checksums, the conversion record), and the JSON library. A static build
# takes the archives, as it must. Sets TRAX_NETTLE_INCLUDE,
# TRAX_NETTLE_LIBRARY, TRAX_ZLIB_INCLUDE and TRAX_ZLIB_LIBRARY.
function(trax_find_third_party static)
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
endfunction()
