# The API reference: `cmake --build build --target docs` writes build/docs/html from the public
# headers' own comments. Doxygen's warnings go to build/docs/warnings.log; the ctest
# docs.complete fails on any of them (CheckDocs.cmake).
find_program(DOXYGEN_EXECUTABLE doxygen)
if(NOT DOXYGEN_EXECUTABLE)
  message(STATUS "doxygen not found: no docs target")
  return()
endif()
set(SQLREL_DOCS_DIR ${CMAKE_BINARY_DIR}/docs)
configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${SQLREL_DOCS_DIR}/Doxyfile @ONLY)
add_custom_target(docs
  COMMAND ${CMAKE_COMMAND} -E remove -f ${SQLREL_DOCS_DIR}/warnings.log
  COMMAND ${DOXYGEN_EXECUTABLE} ${SQLREL_DOCS_DIR}/Doxyfile
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  COMMENT "API reference in ${SQLREL_DOCS_DIR}/html"
  VERBATIM)
if(SQLREL_BUILD_TESTS)
  add_test(NAME docs.complete
    COMMAND ${CMAKE_COMMAND} -DDOXYGEN=${DOXYGEN_EXECUTABLE} -DDOCS_DIR=${SQLREL_DOCS_DIR}
            -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/CheckDocs.cmake
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
endif()
