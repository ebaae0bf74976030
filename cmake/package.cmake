# Debian packages from the install components: mimeon (the tool) and libmimeon-dev (the generator
# library). scripts/package builds them with Debian's compiler flags and checks them with lintian.
set(MIMEON_MAINTAINER "The Mimeon developers <developers@mimeon.invalid>" CACHE STRING
    "The Maintainer field of the Debian packages")

# Each package carries its copyright file and its changelog, as Debian wants them.
# Dated like the manual page, by the last commit, so the same tree packages to the same bytes.
if(MIMEON_DATE_EPOCH AND NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} "${MIMEON_DATE_EPOCH}")  # string(TIMESTAMP) honours it
  string(TIMESTAMP MIMEON_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  string(TIMESTAMP MIMEON_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
endif()
file(READ ${PROJECT_SOURCE_DIR}/LICENSE MIMEON_LICENSE_TEXT)
string(REGEX REPLACE "\n+$" "" MIMEON_LICENSE_TEXT "${MIMEON_LICENSE_TEXT}")
foreach(package mimeon libmimeon-dev)
  set(MIMEON_PACKAGE ${package})
  set(dir ${PROJECT_BINARY_DIR}/debian/${package})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${dir}/copyright @ONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${dir}/changelog @ONLY)
  add_custom_command(
    OUTPUT ${dir}/changelog.gz
    COMMAND ${CMAKE_COMMAND} -DGZIP=${MIMEON_GZIP} -DINPUT=${dir}/changelog -DOUTPUT=${dir}/changelog.gz
            -P ${PROJECT_SOURCE_DIR}/cmake/gzip.cmake
    DEPENDS ${dir}/changelog)
  list(APPEND package_docs ${dir}/changelog.gz)
endforeach()
add_custom_target(mimeon_package_docs ALL DEPENDS ${package_docs})
install(FILES ${PROJECT_BINARY_DIR}/debian/mimeon/copyright ${PROJECT_BINARY_DIR}/debian/mimeon/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/mimeon COMPONENT deb-tool EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_BINARY_DIR}/debian/libmimeon-dev/copyright
              ${PROJECT_BINARY_DIR}/debian/libmimeon-dev/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/libmimeon-dev COMPONENT deb-dev EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME mimeon)
set(CPACK_PACKAGE_VENDOR "The Mimeon developers")
set(CPACK_PACKAGE_CONTACT "${MIMEON_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME mimeon-${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL tool deb-tool dev deb-dev)
set(CPACK_COMPONENT_TOOL_GROUP mimeon)
set(CPACK_COMPONENT_DEB-TOOL_GROUP mimeon)
set(CPACK_COMPONENT_DEV_GROUP libmimeon-dev)
set(CPACK_COMPONENT_DEB-DEV_GROUP libmimeon-dev)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MIMEON_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_MIMEON_PACKAGE_NAME mimeon)
set(CPACK_DEBIAN_MIMEON_PACKAGE_SECTION utils)
# The sqlite format loads libsqlite3 when it first opens a database, which dpkg-shlibdeps cannot see
# (sqlite3_prepare_v3 is in 3.20 and later).
set(CPACK_DEBIAN_MIMEON_PACKAGE_DEPENDS "libsqlite3-0 (>= 3.20.0), libmicrohttpd12 (>= 0.9.71)")
set(CPACK_DEBIAN_MIMEON_DESCRIPTION
"make up plausible personal details
Mimeon makes up a plausible set of personal details - a name, a street
address, a city line with state and ZIP code, a phone number and a date of
birth - for use in place of real ones. The ZIP code and the area code always
belong to the city.
.
Run without arguments it is a full-screen, keyboard-only program for an
80x25 colour text screen. Run with options it is a fast generator of many
identities, reproducible from a seed and splittable across processes, as
CSV, TSV, NDJSON, JSON, SQL or an SQLite database.")
set(CPACK_DEBIAN_LIBMIMEON-DEV_PACKAGE_NAME libmimeon-dev)
set(CPACK_DEBIAN_LIBMIMEON-DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_LIBMIMEON-DEV_DESCRIPTION
"library that makes up plausible personal details (development files)
The generator library of Mimeon: record k of a 64-bit seed as a name, a
street address, a city with state and ZIP code, a phone number and a date of
birth, and writers for CSV, TSV, NDJSON, JSON and SQL.
.
This package holds the static library, its headers, a CMake package
(find_package(mimeon CONFIG) giving mimeon::generator) and a pkg-config file.")
include(CPack)
