# Install rules, the CMake package, the pkg-config file and the CPack packages.
#
#   cmake --install build/default --prefix /usr/local
#   find_package(veskap32 CONFIG REQUIRED)  ->  veskap32::veskap32
#   pkg-config --cflags --libs veskap32
include(CMakePackageConfigHelpers)

set(VESK_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/veskap32)

install(TARGETS veskap32 EXPORT veskap32Targets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)

# Every public header of api/ (the flat functions and the automation client).
file(GLOB vesk_public_headers ${PROJECT_SOURCE_DIR}/api/*.h)
install(FILES ${vesk_public_headers}
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/veskap32 COMPONENT development)

install(EXPORT veskap32Targets NAMESPACE veskap32:: FILE veskap32Targets.cmake
  DESTINATION ${VESK_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/veskap32Config.cmake.in
  ${PROJECT_BINARY_DIR}/veskap32Config.cmake INSTALL_DESTINATION ${VESK_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/veskap32ConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/veskap32Config.cmake ${PROJECT_BINARY_DIR}/veskap32ConfigVersion.cmake
  DESTINATION ${VESK_CMAKE_DIR} COMPONENT development)

# pkg-config: the paths are made relative to the prefix at install time, so the
# installed tree can be moved (the .pc file derives everything from ${prefix}).
file(RELATIVE_PATH VESK_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" VESK_PC_TO_PREFIX "${VESK_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/veskap32.pc.in ${PROJECT_BINARY_DIR}/veskap32.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/veskap32.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/README.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

# The command-line tool and its manual page, once the tool is part of the build.
if(TARGET vesk)
  install(TARGETS vesk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT runtime)
  if(EXISTS ${PROJECT_SOURCE_DIR}/cli/vesk.1)
    install(FILES ${PROJECT_SOURCE_DIR}/cli/vesk.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT runtime)
  endif()
endif()

# Packages: `cpack -G DEB` and `cpack -G TGZ` in the build directory.
set(CPACK_PACKAGE_NAME veskap32)
set(CPACK_PACKAGE_VENDOR "the VESKAP32 developers")
set(CPACK_PACKAGE_CONTACT "VESKAP32 developers <maintainers@veskap32.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "Library and tool for the binary device resource files of a field-bus device standard")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR "DEB;TGZ")
set(CPACK_DEB_COMPONENT_INSTALL OFF)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
set(CPACK_SOURCE_IGNORE_FILES "/build/;/\\\\.git/")
include(CPack)

# The HTML reference: `cmake --build <dir> --target docs` (needs Doxygen).
find_package(Doxygen QUIET)
if(DOXYGEN_FOUND)
  set(VESK_DOCS_OUT ${PROJECT_BINARY_DIR}/docs)
  configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile @ONLY)
  add_custom_target(docs COMMAND ${DOXYGEN_EXECUTABLE} ${PROJECT_BINARY_DIR}/Doxyfile
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR} COMMENT "HTML reference in ${VESK_DOCS_OUT}/html" VERBATIM)
endif()
