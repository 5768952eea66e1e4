#!/bin/sh
# Doxygen input filter: the headers document themselves in plain // comments; doxygen reads a
# comment block above a declaration as its description and a comment after a member as that
# member's. An "@" or a backslash in a comment is text, not a doxygen command.
exec sed -E \
    -e 's#^([[:space:]]*)//([^/].*|)$#\1///\2#' \
    -e 's#^([^/"]*[;{,)][[:space:]]*)//([^/<].*)$#\1///<\2#' \
    -e '/\/\/\//s#([@\\])#\\\1#g' \
    "$1"
