#!/bin/sh
# Doxygen input filter: the headers document themselves in plain // comments; doxygen reads a
# comment block above a declaration as its description and a comment after a member as that
# member's. An "@" or a backslash in a comment is text, not a doxygen command; only a line
# "//@{" or "//@}" on its own opens or closes a member group, whose leading comment serves
# every member.
exec sed -E \
    -e 's#^([[:space:]]*)//([^/].*|)$#\1///\2#' \
    -e 's#^([^/"]*[;{,)][[:space:]]*)//([^/<].*)$#\1///<\2#' \
    -e '/^[[:space:]]*\/\/\/@[{}][[:space:]]*$/b' \
    -e '/\/\/\//s#([@\\])#\\\1#g' \
    "$1"
