# Debian packages through CPack (scripts/package.sh drives it from a Release build):
#   libsqlrel-mysql0     the two shared libraries (runtime component)
#   libsqlrel-mysql-dev  headers, unversioned links, CMake package, sqlrel.pc, sqlrel-gen (dev)
#   corvind              the daemon, its options file, its systemd unit, its instance base
# Dependencies on other packages come from dpkg-shlibdeps; those between these packages from
# the component dependencies. A cross build (the i386 toolchain) is packaged for its own
# architecture, its dependencies found in its root.

set(CPACK_PACKAGE_NAME sqlrel)
set(CPACK_PACKAGE_VENDOR "sqlrel developers")
set(CPACK_PACKAGE_CONTACT "sqlrel maintainers <maintainers@users.noreply.c-seed-6a492a2b.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev corvind)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/sqlrel ${CMAKE_BINARY_DIR}/platform/basert)
if(CMAKE_CROSSCOMPILING)
  # A build for another architecture links against the libraries of its root (the toolchain's
  # CMAKE_FIND_ROOT_PATH), not against the machine's: dpkg-shlibdeps looks for them there, and
  # the root's DEBIAN/symbols and DEBIAN/shlibs name their packages (scripts/sysroot-i386.sh).
  foreach(root IN LISTS CMAKE_FIND_ROOT_PATH)
    list(APPEND CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
      ${root}/lib/${CMAKE_LIBRARY_ARCHITECTURE} ${root}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
  endforeach()
endif()
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
if(DEFINED SQLREL_DEBIAN_ARCHITECTURE)
  # A 32-bit build on a 64-bit machine names its architecture (i386).
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${SQLREL_DEBIAN_ARCHITECTURE})
endif()

set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_CORVIND_DEPENDS runtime)

set(SQLREL_RUNTIME_PACKAGE libsqlrel-mysql${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${SQLREL_RUNTIME_PACKAGE})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "object-relational data access for MySQL-family servers
libsqlrel.mysql lets an application read and write records of a MariaDB or
MySQL server without writing SQL: record classes, a query builder, cursors,
set-based updates, emulated sequences and write-through record caches.

This package holds the shared libraries libsqlrel.mysql and libbasert.")
# shlibs for packages that link the libraries; the ldconfig trigger refreshes the linker
# cache (CPack adds an ldconfig call to postinst and postrm as well).
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/libsqlrel.triggers
  ${CMAKE_BINARY_DIR}/debian/runtime/triggers COPYONLY)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_BINARY_DIR}/debian/runtime/triggers)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libsqlrel-mysql-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# The public headers include the client library's and Boost's headers: packages that
# dpkg-shlibdeps cannot see.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "libmariadb-dev, libboost-date-time-dev, pkg-config")
set(CPACK_DEBIAN_DEV_DESCRIPTION "object-relational data access for MySQL-family servers (development)
The headers, the unversioned library links, the CMake package
(find_package(sqlrel)), the pkg-config file sqlrel.pc and the record-class
generator sqlrel-gen, which writes a C++ record class for a table.")

set(CPACK_DEBIAN_CORVIND_PACKAGE_NAME corvind)
set(CPACK_DEBIAN_CORVIND_PACKAGE_SECTION net)
set(CPACK_DEBIAN_CORVIND_DESCRIPTION "node daemon hosting the gend director
corvind detaches, prepares its instance base in /var/lib/corvind and runs
until SIGTERM. Its options are in /etc/corvind/corvind.options; the systemd
unit corvind.service starts it.")
# The options file is a conffile: dpkg keeps its local changes on upgrade and removes it on purge.
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/corvind.postrm ${CMAKE_BINARY_DIR}/debian/corvind/postrm
  COPYONLY)
file(WRITE ${CMAKE_BINARY_DIR}/debian/corvind/conffiles "${CMAKE_INSTALL_FULL_SYSCONFDIR}/corvind/corvind.options\n")
set(CPACK_DEBIAN_CORVIND_PACKAGE_CONTROL_EXTRA
  ${CMAKE_BINARY_DIR}/debian/corvind/postrm ${CMAKE_BINARY_DIR}/debian/corvind/conffiles)
# Maintainer scripts and control files get the modes Debian policy asks for.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The runtime package of two architectures installs side by side (identical documents, the
# libraries in each architecture's own folder); corvind serves any architecture's packages. The
# development package holds the program sqlrel-gen and so has no Multi-Arch field.
set(CPACK_SQLREL_MULTI_ARCH "${SQLREL_RUNTIME_PACKAGE}=same;${CPACK_DEBIAN_CORVIND_PACKAGE_NAME}=foreign")
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/DebianMultiArch.cmake)

if(SQLREL_DEBIAN_PACKAGE)
  # Every package carries its copyright file and the compressed changelog; the programs their
  # manual pages.
  execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
    OUTPUT_FILE ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz)
  foreach(page sqlrel-gen.1:dev corvind.8:corvind)
    string(REPLACE ":" ";" page ${page})
    list(GET page 0 name)
    list(GET page 1 component)
    string(REGEX REPLACE ".*\\." "" section ${name})
    execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/man/${name}
      OUTPUT_FILE ${CMAKE_BINARY_DIR}/debian/${name}.gz)
    install(FILES ${CMAKE_BINARY_DIR}/debian/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
      COMPONENT ${component})
  endforeach()
  foreach(component runtime dev corvind)
    string(TOUPPER ${component} upper)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright ${CMAKE_BINARY_DIR}/debian/changelog.Debian.gz
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME} COMPONENT ${component})
  endforeach()
endif()

# The guide goes with the development files: into the development package's documents,
# compressed as Debian's policy asks of documents, or into the project's document folder.
if(SQLREL_DEBIAN_PACKAGE)
  execute_process(COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/docs/guide.md
    OUTPUT_FILE ${CMAKE_BINARY_DIR}/debian/guide.md.gz)
  install(FILES ${CMAKE_BINARY_DIR}/debian/guide.md.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_DEV_PACKAGE_NAME} COMPONENT dev)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/docs/guide.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT dev)
endif()

include(CPack)
