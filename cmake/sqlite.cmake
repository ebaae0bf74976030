# libsqlite3 (the sqlite output), as the target mimeon::sqlite3. By default its static archive is
# linked into the programs, as the C++ runtime is: the dynamic loader then has a library fewer to
# find, map and relocate at every start, and the interactive program never maps SQLite at all.
include_guard(GLOBAL)
option(MIMEON_STATIC_LIBRARIES "Link libsqlite3 into the programs" ON)
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SQLITE3 REQUIRED sqlite3)
add_library(mimeon_sqlite3 INTERFACE)
add_library(mimeon::sqlite3 ALIAS mimeon_sqlite3)
target_include_directories(mimeon_sqlite3 INTERFACE ${SQLITE3_INCLUDE_DIRS})
target_compile_options(mimeon_sqlite3 INTERFACE ${SQLITE3_CFLAGS_OTHER})

if(MIMEON_STATIC_LIBRARIES)
  find_library(MIMEON_SQLITE3_ARCHIVE NAMES libsqlite3.a HINTS ${SQLITE3_LIBRARY_DIRS})
  if(NOT MIMEON_SQLITE3_ARCHIVE)
    message(FATAL_ERROR "libsqlite3.a is needed (Debian: libsqlite3-dev), "
                        "or configure with -DMIMEON_STATIC_LIBRARIES=OFF")
  endif()
  # What SQLite itself calls: libm, threads, dlopen (part of libc on current glibc).
  target_link_libraries(mimeon_sqlite3 INTERFACE ${MIMEON_SQLITE3_ARCHIVE} m Threads::Threads ${CMAKE_DL_LIBS})
else()
  target_link_libraries(mimeon_sqlite3 INTERFACE ${SQLITE3_LINK_LIBRARIES})
endif()
