# The generator library for other projects: the static library mimeon::generator with its
# headers (under include/mimeon, included as "generator/generator.h"), a CMake package
# (find_package(mimeon CONFIG)) and a pkg-config file (mimeon.pc). Component dev.
include(CMakePackageConfigHelpers)

set(MIMEON_INCLUDE_DIR ${CMAKE_INSTALL_INCLUDEDIR}/mimeon)
set(MIMEON_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/mimeon)

set_target_properties(mimeon_generator PROPERTIES EXPORT_NAME generator)
target_include_directories(mimeon_generator PUBLIC $<INSTALL_INTERFACE:${MIMEON_INCLUDE_DIR}>)
target_compile_features(mimeon_generator PUBLIC cxx_std_20)  # the headers need it

# The national data set's library comes with it: the generator's records draw on it.
set_target_properties(mimeon_dataset PROPERTIES EXPORT_NAME dataset)
target_include_directories(mimeon_dataset PUBLIC $<INSTALL_INTERFACE:${MIMEON_INCLUDE_DIR}>)
install(TARGETS mimeon_generator mimeon_dataset EXPORT mimeonTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
# A stripped install keeps the archive's symbols and drops its debugging information, as Debian
# strips static libraries.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(archive $<TARGET_FILE_NAME:mimeon_generator> $<TARGET_FILE_NAME:mimeon_dataset>)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --strip-debug --remove-section=.comment
                              --remove-section=.note --enable-deterministic-archives
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/\${archive}\")
    endforeach()
  endif()
" COMPONENT dev)
# The headers of the library and of the data sets it includes (the card's tables among them).
file(GLOB generator_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/generator/*.h)
install(FILES ${generator_headers} DESTINATION ${MIMEON_INCLUDE_DIR}/generator COMPONENT dev)
file(GLOB dataset_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/dataset/*.h)
install(FILES ${dataset_headers} DESTINATION ${MIMEON_INCLUDE_DIR}/dataset COMPONENT dev)

install(EXPORT mimeonTargets NAMESPACE mimeon:: DESTINATION ${MIMEON_CMAKE_DIR} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/mimeonConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/mimeonConfig.cmake
                              INSTALL_DESTINATION ${MIMEON_CMAKE_DIR})
# Output stays the same within a major version, and so does the library's interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/mimeonConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/mimeonConfig.cmake ${PROJECT_BINARY_DIR}/mimeonConfigVersion.cmake
        DESTINATION ${MIMEON_CMAKE_DIR} COMPONENT dev)

# The pkg-config file is written when installing, so that it names the prefix installed to
# (cmake --install --prefix may differ from the prefix configured).
set(pc_in ${CMAKE_CURRENT_LIST_DIR}/mimeon.pc.in)
set(pc_out ${PROJECT_BINARY_DIR}/pkgconfig/mimeon.pc)
install(CODE "
  set(PROJECT_VERSION \"${PROJECT_VERSION}\")
  set(MIMEON_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
  set(MIMEON_PC_INCLUDEDIR \"${MIMEON_INCLUDE_DIR}\")
  set(MIMEON_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${pc_in}\" \"${pc_out}\" @ONLY)
" COMPONENT dev)
install(FILES ${pc_out} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
