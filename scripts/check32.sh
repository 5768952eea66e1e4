#!/usr/bin/env bash
# The product ships on 32-bit Linux: compile every source of the library, the runtime, the
# daemon and the generator for a 32-bit target (syntax and static checks, warnings as errors).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
cxx=${CXX:-g++}
if ! echo 'int main(){}' | "$cxx" -m32 -x c++ -fsyntax-only - 2>/dev/null; then
    echo "check32: $cxx cannot compile for -m32 (install g++-multilib)" >&2
    exit 1
fi
flags=(-m32 -std=c++17 -fsyntax-only -Wall -Wextra -Werror -I. -Iplatform)
read -r -a mariadb <<<"$(pkg-config --cflags libmariadb)"
failed=0
count=0
for f in platform/basert/*.cpp platform/basert/IO/*.cpp sqlrel/*/*.cpp platform/ostra/*.cpp \
    bin/src/ostragend/*.cpp tools/sqlrel-gen/*.cpp; do
    count=$((count + 1))
    "$cxx" "${flags[@]}" "${mariadb[@]}" "$f" || { echo "check32: $f"; failed=$((failed + 1)); }
done
echo "check32: $((count - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
