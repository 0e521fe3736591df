# The version the programs print, the manual pages and documents the install puts beside them,
# and the Debian package CPack makes of that install (`cpack -G DEB` in the build directory, as
# scripts/package does).

# Only the file that prints it knows the number, so a new version rebuilds one file.
set_property(SOURCE ${CMAKE_SOURCE_DIR}/common/program_main.cpp APPEND
             PROPERTY COMPILE_DEFINITIONS JOLTO_VERSION="${PROJECT_VERSION}")

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
                                                GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Manual pages: the version put into each, then compressed as Debian keeps them.
file(GLOB JOLTO_MAN_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/man/*.1)
set(man_gz)
foreach(page ${JOLTO_MAN_PAGES})
  get_filename_component(name ${page} NAME)
  configure_file(${page} ${CMAKE_BINARY_DIR}/man/${name} @ONLY)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/man/${name}.gz
                     COMMAND gzip -9nkf ${CMAKE_BINARY_DIR}/man/${name}
                     DEPENDS ${CMAKE_BINARY_DIR}/man/${name}
                     COMMENT "Compressing ${name}" VERBATIM)
  list(APPEND man_gz ${CMAKE_BINARY_DIR}/man/${name}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${man_gz})
install(FILES ${man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The documents: README, the copyright, the changelog (compressed too) and the example files
# of starting the door.
set(changelog_gz ${CMAKE_BINARY_DIR}/doc/changelog.gz)
add_custom_command(OUTPUT ${changelog_gz}
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/doc
                   COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/package/changelog
                           ${CMAKE_BINARY_DIR}/doc/changelog
                   COMMAND gzip -9nf ${CMAKE_BINARY_DIR}/doc/changelog
                   DEPENDS ${CMAKE_SOURCE_DIR}/package/changelog VERBATIM)
add_custom_target(changelog ALL DEPENDS ${changelog_gz})
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/package/copyright ${changelog_gz}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The Debian package: jolto_VERSION_ARCH.deb. Its library dependencies are what dpkg-shlibdeps
# finds the programs linked with; the programs they run are named here, since no linker sees
# them: the Zmodem family and the zip pair, which the default slots and packers use, and the
# other archivers, which a sysop may add.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME jolto)
set(CPACK_PACKAGE_VENDOR "The Jolto developers")
set(CPACK_PACKAGE_CONTACT "Jolto developers <jolto@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "offline-mail door for RemoteAccess BBSes")
set(CPACK_PACKAGE_DESCRIPTION
    "Jolto is an offline-mail door for a RemoteAccess bulletin-board system with a
Hudson message base. A caller downloads the new mail of the areas he takes as
one QWK or Blue Wave packet, packed by an archiver and sent by a transfer
protocol, and uploads the reply packet his offline reader made; the door
checks his replies and posts them into the message base. It runs natively on
Linux beside the BBS, which may itself run under a DOS emulator, and works on
the BBS's own files while the other nodes use them.

The package holds the door, its configuration editor joltocfg, the area
report joltostat, the protocol front end dsz that runs lrzsz, jolto-watch to
look at any running door, and tools to make a sample BBS and reply packets.")
# For this machine's architecture as dpkg names it, which the package's file name carries too.
# A machine without dpkg makes no Debian package (dpkg-shlibdeps is missing too).
find_program(JOLTO_DPKG dpkg)
if(JOLTO_DPKG)
  execute_process(COMMAND ${JOLTO_DPKG} --print-architecture
                  OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "lrzsz, zip, unzip")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "arj, arc, jlha-utils | lhasa, socat")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
