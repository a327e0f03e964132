# Run by CPack in the staging folder before it makes each package: the .deb has the licence
# where Debian looks for it, as copyright, and lintian's overrides; every other package, as
# cmake --install, has the licence as LICENSE and no lintian file.
# A distribution's package links the system's shared C and C++ libraries: a fenu with them
# linked in looks to lintian like a library without its prerequisites, and to the systems like a
# program that none of their library updates reach.
if(CPACK_GENERATOR MATCHES "^(DEB|RPM)$" AND CPACK_FENU_LINKS_STATIC)
  message(FATAL_ERROR "this build links the C and C++ libraries into fenu, which a "
                      "${CPACK_GENERATOR} package must not: configure a build folder with "
                      "-DFENU_SHARED_RUNTIME=ON and run cpack -G ${CPACK_GENERATOR} there")
endif()
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
file(GLOB_RECURSE licence "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/LICENSE")
list(FILTER licence INCLUDE REGEX "/doc/fenu/LICENSE$")
if(NOT licence)
  message(FATAL_ERROR "no LICENSE in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
get_filename_component(doc "${licence}" DIRECTORY)
file(RENAME "${licence}" "${doc}/copyright")
# share/doc/fenu -> share/lintian/overrides/fenu
get_filename_component(share "${doc}/../.." ABSOLUTE)
file(MAKE_DIRECTORY "${share}/lintian/overrides")
configure_file("${CMAKE_CURRENT_LIST_DIR}/lintian-overrides" "${share}/lintian/overrides/fenu"
               COPYONLY)
