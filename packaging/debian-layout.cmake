# Run by CPack in the staging folder before it makes each package: the .deb has the licence
# where Debian looks for it, as copyright, and lintian's overrides; every other package, as
# cmake --install, has the licence as LICENSE and no lintian file.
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
