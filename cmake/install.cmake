# Installation of the programs and their manual pages, and the Debian
# package built from them with CPack (`cmake --build build --target package`).
include(GNUInstallDirs)

set(TRAX_PROGRAMS trax)
if(TARGET traximg)
  list(APPEND TRAX_PROGRAMS traximg)
endif()
install(TARGETS ${TRAX_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# One manual page for each program.
set(TRAX_MAN_PAGES ${TRAX_PROGRAMS})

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

# The package's documentation folder: the licence as a machine-readable
# copyright file, the changelog and the users' README.
set(TRAX_MAINTAINER "TRAX developers <maintainers@trax.invalid>" CACHE STRING
    "The package's Maintainer field: a name and a mail address")
set(TRAX_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/trax)
file(READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^.*\n(Permission is hereby granted)" "\\1" licence "${licence}")
string(STRIP "${licence}" licence)
# A copyright file's licence text: every line indented, empty lines as " .".
string(REPLACE "\n\n" "\n.\n" licence "${licence}")
string(REPLACE "\n" "\n " TRAX_LICENSE_TEXT " ${licence}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/deb/copyright.in ${CMAKE_BINARY_DIR}/deb/copyright @ONLY)

# The changelog's newest entry names the version, so a new version needs an
# entry of its own.
set(changelog ${CMAKE_SOURCE_DIR}/cmake/deb/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
file(STRINGS ${changelog} newest_entry LIMIT_COUNT 1)
if(NOT newest_entry MATCHES "^trax \\(${TRAX_VERSION}\\) ")
  message(FATAL_ERROR "cmake/deb/changelog: the newest entry is not version ${TRAX_VERSION}:"
                      " ${newest_entry}")
endif()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/deb/changelog.gz
  COMMAND ${TRAX_GZIP} -9n -c ${changelog} > ${CMAKE_BINARY_DIR}/deb/changelog.gz
  DEPENDS ${changelog}
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(trax_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/deb/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/deb/copyright ${CMAKE_BINARY_DIR}/deb/changelog.gz
              ${CMAKE_SOURCE_DIR}/README.md
        DESTINATION ${TRAX_DOC_DIR})

# The package's programs get the hardening flags that Debian builds its own
# packages with (fortify, stack protector, relro, bindnow, PIE), as
# dpkg-buildflags gives them.
option(TRAX_PACKAGE "Build the programs for the Debian package, with the flags of dpkg-buildflags" OFF)
if(TRAX_PACKAGE)
  find_program(TRAX_DPKG_BUILDFLAGS dpkg-buildflags REQUIRED)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${TRAX_DPKG_BUILDFLAGS} --get ${kind}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
      COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(TRAX_DEB_${kind} UNIX_COMMAND "${flags}")
  endforeach()
  foreach(target ${TRAX_LIBRARIES} ${TRAX_PROGRAMS})
    target_compile_options(${target} PRIVATE ${TRAX_DEB_CPPFLAGS} ${TRAX_DEB_CXXFLAGS})
    target_link_options(${target} PRIVATE ${TRAX_DEB_LDFLAGS})
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME trax)
set(CPACK_PACKAGE_VERSION ${TRAX_VERSION})
set(CPACK_PACKAGE_VENDOR "the TRAX developers")
set(CPACK_PACKAGE_CONTACT ${TRAX_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "copy whole floppy disks into image files and back, verified")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
"TRAX copies a whole floppy disk, track side by track side, into a raw
image file, and writes an image file back onto a floppy disk, verifying
every track side right after writing it. It reads raw images (also behind
a header), run-length compressed images with a track map and IMD images.
.
The drive can be the Linux floppy driver's /dev/fd0, a USB floppy drive,
or a regular file that stands for the disk in the drive. traximg has
the commands info (what an image holds, with checksums, also as JSON),
convert (compressed images to raw ones, any image to a raw or IMD file),
create (new, empty, formatted FAT12 images), rescue (everything readable
of a failing disk, with a ddrescue map, resumable), verify (a disk
against an image, writing neither), damage (which files the unreadable
sectors of a rescued image hit) and ingest (a box of disks into a folder
with a catalogue).
.
For archivists and retro-computing hobbyists who preserve and restore
floppy disks. The program's messages are in German.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TRAX_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "mtools, dosfstools")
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
# Stripped as Debian strips its programs: the compilers' .comment and .note
# sections go too.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${TRAX_PROGRAMS})
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
set(CPACK_OUTPUT_FILE_PREFIX ${CMAKE_BINARY_DIR})
include(CPack)
