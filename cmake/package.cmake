# Debian packages from the install components: mimeon (the tool), libmimeon-dev (the generator
# library) and, where the Python module is built, python3-mimeon. scripts/package builds them with Debian's compiler flags and checks them with lintian.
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
set(MIMEON_DEB_PACKAGES mimeon libmimeon-dev)
if(MIMEON_PYTHON)
  list(APPEND MIMEON_DEB_PACKAGES python3-mimeon)
endif()
foreach(package ${MIMEON_DEB_PACKAGES})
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
if(MIMEON_PYTHON)
  install(FILES ${PROJECT_BINARY_DIR}/debian/python3-mimeon/copyright
                ${PROJECT_BINARY_DIR}/debian/python3-mimeon/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/python3-mimeon COMPONENT deb-python EXCLUDE_FROM_ALL)
endif()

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
if(MIMEON_PYTHON)
  list(APPEND CPACK_COMPONENTS_ALL python deb-python)
  set(CPACK_COMPONENT_PYTHON_GROUP python3-mimeon)
  set(CPACK_COMPONENT_DEB-PYTHON_GROUP python3-mimeon)
endif()
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MIMEON_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_MIMEON_PACKAGE_NAME mimeon)
set(CPACK_DEBIAN_MIMEON_PACKAGE_SECTION utils)
# The sqlite format loads libsqlite3 when it first opens a database, mimeon serve zlib and brotli
# for the page's files, and mimeon mask libsodium, which dpkg-shlibdeps cannot see
# (sqlite3_prepare_v3 is in 3.20 and later).
set(CPACK_DEBIAN_MIMEON_PACKAGE_DEPENDS "libsqlite3-0 (>= 3.20.0), zlib1g, libbrotli1, libsodium23 (>= 1.0.18)")
# mimeon fill loads PostgreSQL's parser when it reads a schema and libpq when it loads into a
# database: neither is needed by anything else.
set(CPACK_DEBIAN_MIMEON_PACKAGE_RECOMMENDS "libpg-query1504.0, libpq5")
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
CSV, TSV, NDJSON, JSON, SQL or an SQLite database. mimeon fill fills every
table of a database schema with rows that keep its keys and constraints.")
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
set(CPACK_DEBIAN_PYTHON3-MIMEON_PACKAGE_NAME python3-mimeon)
set(CPACK_DEBIAN_PYTHON3-MIMEON_PACKAGE_SECTION python)
# The interpreter's own version, as Debian's Python packages depend on it; shlibdeps adds the C++
# runtime and SQLite.
if(MIMEON_PYTHON)
  set(py "${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}")
  math(EXPR next_minor "${Python_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON3-MIMEON_PACKAGE_DEPENDS
      "python3 (>= ${py}~), python3 (<< ${Python_VERSION_MAJOR}.${next_minor}), python3-numpy, python3-pandas")
  set(CPACK_DEBIAN_PYTHON3-MIMEON_PACKAGE_SUGGESTS "python3-dask, python3-distributed")
endif()
set(CPACK_DEBIAN_PYTHON3-MIMEON_DESCRIPTION
"plausible personal details as pandas DataFrames (Python 3)
The Python module of Mimeon: mimeon.people() gives records of a 64-bit seed
(a name, a street address, a city with state and ZIP code, a phone number
and a date of birth) as a pandas DataFrame, mimeon.records() streams them as
dicts and mimeon.write() writes the bytes of the mimeon program's formats.
.
mimeon.dask.people() gives a Dask DataFrame whose partitions are drawn on the
workers, each a shard of the same records.")
include(CPack)
