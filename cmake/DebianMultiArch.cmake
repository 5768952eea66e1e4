# Run by cpack once the Debian packages are made (CPACK_POST_BUILD_SCRIPTS). CPack writes no
# Multi-Arch field, so every package named in CPACK_SQLREL_MULTI_ARCH ("package=value;...") is
# unpacked, gets the field in its control file and is packed again by dpkg-deb, its files as
# they were.
set(compression ${CPACK_DEBIAN_COMPRESSION_TYPE})
if(NOT compression)
  set(compression gzip)
endif()
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  execute_process(COMMAND dpkg-deb --field ${deb} Package
    OUTPUT_VARIABLE package OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  set(value "")
  foreach(entry IN LISTS CPACK_SQLREL_MULTI_ARCH)
    if(entry MATCHES "^([^=]+)=(.+)$" AND CMAKE_MATCH_1 STREQUAL package)
      set(value ${CMAKE_MATCH_2})
    endif()
  endforeach()
  if(value STREQUAL "")
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} COMMAND_ERROR_IS_FATAL ANY)
  file(READ ${tree}/DEBIAN/control control)
  string(REPLACE "\nDescription:" "\nMulti-Arch: ${value}\nDescription:" control "${control}")
  file(WRITE ${tree}/DEBIAN/control "${control}")
  execute_process(COMMAND dpkg-deb --root-owner-group -Z${compression} --build ${tree} ${deb}
    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${tree})
  message(STATUS "Multi-Arch: ${value} added to ${deb}")
endforeach()
