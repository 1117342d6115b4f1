# Installation of the programs and their manual pages, and the Debian
# package built from them with CPack (`cmake --build build --target package`).
include(GNUInstallDirs)

install(TARGETS trax RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
set(TRAX_MAN_PAGES trax)
if(TARGET traximg)
  install(TARGETS traximg RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  list(APPEND TRAX_MAN_PAGES traximg)
endif()

# Debian ships manual pages compressed with gzip -9n (no name, no time
# stamp), so the package's bytes depend only on the sources.
find_program(TRAX_GZIP gzip REQUIRED)
set(TRAX_COMPRESSED_MAN_PAGES)
foreach(page ${TRAX_MAN_PAGES})
  set(source ${CMAKE_SOURCE_DIR}/man/${page}.1)
  set(compressed ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${TRAX_GZIP} -9n -c ${source} > ${compressed}
    DEPENDS ${source}
    COMMENT "Compressing manual page ${page}.1"
    VERBATIM)
  list(APPEND TRAX_COMPRESSED_MAN_PAGES ${compressed})
endforeach()
add_custom_target(trax_man_pages ALL DEPENDS ${TRAX_COMPRESSED_MAN_PAGES})
install(FILES ${TRAX_COMPRESSED_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trax)
set(CPACK_PACKAGE_VERSION ${TRAX_VERSION})
set(CPACK_PACKAGE_VENDOR "TRAX developers")
set(CPACK_PACKAGE_CONTACT "TRAX developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "copy whole floppy disks into image files and back, verified")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"TRAX copies a whole floppy disk, track side by track side, into a raw
image file, and writes an image file back onto a floppy disk, verifying
every track side right after writing it. It reads raw images (also behind
a header) and run-length compressed images with a track map.
.
The drive can be the Linux floppy driver's /dev/fd0, a USB floppy drive,
or a regular file that stands for the disk in the drive. traximg shows
what an image holds, converts compressed images to raw ones and creates
new, empty, formatted FAT12 images.
.
For archivists and retro-computing hobbyists who preserve and restore
floppy disks. The program's messages are in German.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "TRAX developers")
set(CPACK_DEBIAN_PACKAGE_SECTION otherosfs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
if(TRAX_STATIC)
  # A static build needs nothing at run time.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
