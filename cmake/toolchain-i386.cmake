# 32-bit x86 Linux on a 64-bit x86 host: the host's compiler with -m32 (g++-multilib gives libc,
# libstdc++ and libgcc), the other libraries from the i386 packages that
# scripts/sysroot-i386.sh unpacks, and every program run under qemu-i386 with that folder as its
# root. Sanitizer flags go in through the CXXFLAGS and LDFLAGS environment variables (or
# SQLREL_SANITIZE): a CMAKE_CXX_FLAGS given on the command line would replace the -m32 set here.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)

if(NOT SQLREL_I386_SYSROOT)
  if(DEFINED ENV{SQLREL_I386_SYSROOT})
    set(SQLREL_I386_SYSROOT "$ENV{SQLREL_I386_SYSROOT}")
  else()
    get_filename_component(SQLREL_I386_SYSROOT "${CMAKE_CURRENT_LIST_DIR}/../build-i386/sysroot" ABSOLUTE)
  endif()
endif()
set(SQLREL_I386_SYSROOT "${SQLREL_I386_SYSROOT}" CACHE PATH "Root of the i386 packages (scripts/sysroot-i386.sh)")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SQLREL_I386_SYSROOT)
if(NOT EXISTS "${SQLREL_I386_SYSROOT}/usr/include/mariadb/mysql.h")
  message(FATAL_ERROR "No i386 root at ${SQLREL_I386_SYSROOT}: run scripts/sysroot-i386.sh")
endif()

set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
# The i386 libraries need their own dependencies (libssl, libz, ...) found at link time.
set(sqlrel_i386_link
  "-m32 -Wl,-rpath-link,${SQLREL_I386_SYSROOT}/lib/i386-linux-gnu:${SQLREL_I386_SYSROOT}/usr/lib/i386-linux-gnu")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${sqlrel_i386_link}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${sqlrel_i386_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${sqlrel_i386_link}")

# Libraries, headers and CMake packages come from the root (and, for what the root lacks, from
# the host's multilib folders); programs run on the host.
set(CMAKE_FIND_ROOT_PATH "${SQLREL_I386_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR}
  "${SQLREL_I386_SYSROOT}/usr/lib/i386-linux-gnu/pkgconfig:${SQLREL_I386_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${SQLREL_I386_SYSROOT}")
set(ENV{PKG_CONFIG_PATH} "")

find_program(SQLREL_QEMU_I386 qemu-i386 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${SQLREL_QEMU_I386};-L;${SQLREL_I386_SYSROOT}")
